/*
 * Checks what a station's operator gets to read: first the wording of the pass, fail and count
 * texts, then the view that shows them. The view is driven by hand, with string streams in place
 * of its log, status and error outputs, so the exact bytes can be compared. Calls such as Chip,
 * Progress, Pass and Fail change the line of one port, given by its index, while Finished takes a
 * board's result, logs it and moves the counts. On a terminal each change redraws the block of
 * lines; elsewhere only finished boards and notes leave any text.
 */
#include "cli/StationView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace ostra::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The 1.25 s are shown as "1.2 s" in the tests below: the value is exact in binary, so it is a tie
// at one decimal and goes to the even digit.
BoardResult Board(const std::string& port, bool ok, const std::string& message = "") {
    BoardResult result;
    result.Port = port;
    result.Chip = "ATmega48";
    result.Ok = ok;
    result.Message = message;
    result.Seconds = 1.25;
    return result;
}

TEST(StationViewTest, the_operator_is_told_pass_fail_and_the_counts_in_words) {
    EXPECT_EQ(PassText("17"), "PASS serial 17: take the board off");
    EXPECT_EQ(PassText(""), "PASS: take the board off");
    // The reason's own full stop is dropped, since a colon follows it.
    EXPECT_EQ(FailText("Programmer not connected."),
              "FAIL Programmer not connected: take the board off");
    // The run's own text for a board with damaged serial bytes, as the station gets it.
    EXPECT_EQ(FailText("the eeprom holds no valid serial number at 0x10; stopped before the "
                       "erase (the fuses are written)"),
              "FAIL no valid serial number: take the board off");
    // The reason is cut to 37 characters and three dots, 40 in all, which may fall in the middle
    // of a phrase.
    EXPECT_EQ(FailText("the chip's memories are locked (lock bits 0xFC): its serial number "
                       "cannot be read; stopped before the erase"),
              "FAIL the chip's memories are locked (lock ...: take the board off");
    // A long reason leaves room for what the operator is to do.
    const std::string fail = FailText(std::string(200, 'x'));
    // With "FAIL " before and ": take the board off" after it, a reason of 40 characters makes a
    // line of 65, under the limit checked here.
    EXPECT_THAT(fail, EndsWith("...: take the board off"));
    EXPECT_LT(fail.size(), 70u);
    // With no board finished there is nothing to take a share of, so the yield is left out.
    EXPECT_EQ(StationCountsText(0, 0), "0 programmed, 0 failed");
    EXPECT_EQ(StationCountsText(3, 1), "3 programmed, 1 failed, yield 75%");
    // Two of three is 66.67%, and the fraction is cut off, not rounded up to 67.
    EXPECT_EQ(StationCountsText(2, 1), "2 programmed, 1 failed, yield 66%");
    EXPECT_EQ(StationCountsText(0, 4), "0 programmed, 4 failed, yield 0%");
}

TEST(StationViewTest, on_a_terminal_each_port_has_one_line_redrawn_with_the_counts_below) {
    std::ostringstream terminal;
    // One stream serves as log, status and errors, as on a real terminal, so the order in which
    // they mix can be checked too.
    StationView view({"SIM-1", "SIM-2"}, terminal, terminal, terminal, true, false);
    EXPECT_THAT(terminal.str(), EndsWith("SIM-1  -  waiting for a board\n"
                                         "SIM-2  -  waiting for a board\n"
                                         "0 programmed, 0 failed\n"));
    view.Chip(0, "ATmega48");
    view.Progress(0, 50, 100, kFlashProgramRunning);
    // The cursor goes up three lines, two ports and the counts, and everything from there down is
    // cleared before the block is drawn again. A wrong number of lines would eat into the log
    // above or leave old lines standing.
    EXPECT_THAT(terminal.str(),
                EndsWith("\033[3F\033[JSIM-1  ATmega48  Programming/Verifying flash... 50%\n"
                         "SIM-2  -  waiting for a board\n"
                         "0 programmed, 0 failed\n"));
    // Emptied so that the checks that follow see only what is drawn from here on.
    terminal.str("");
    // Only Finished counts a board: the Fail on the second port turns its line red, yet the foot
    // still says 0 failed.
    view.Finished(Board("SIM-1", true), "41");
    view.Pass(0, "41");
    view.Fail(1, "Programmer not connected.");
    const std::string shown = terminal.str();
    // The board's line scrolls above the ports' lines; PASS is green, FAIL red with the bell.
    EXPECT_THAT(shown, HasSubstr("  SIM-1  ATmega48  programmed  1.2 s  serial 41\n"));
    EXPECT_THAT(shown, EndsWith("\033[32mSIM-1  ATmega48  PASS serial 41: take the board off"
                                "\033[0m\n"
                                "\033[31mSIM-2  -  FAIL Programmer not connected: take the "
                                "board off\033[0m\n"
                                "1 programmed, 0 failed, yield 100%\n\a"));
    terminal.str("");
    // Waiting clears the first port's chip and colour but leaves the other port's red FAIL in
    // place until that port's own state changes.
    view.Waiting(0);
    EXPECT_THAT(terminal.str(), HasSubstr("SIM-1  -  waiting for a board\n\033[31mSIM-2"));
    view.WaitingForDatabase(1);
    EXPECT_THAT(terminal.str(), EndsWith("SIM-1  -  waiting for a board\n"
                                         "SIM-2  -  waiting for the database\n"
                                         "1 programmed, 0 failed, yield 100%\n"));
}

TEST(StationViewTest, quiet_rings_no_bell) {
    std::ostringstream terminal;
    // The last argument is the quiet one; the FAIL text must still be drawn, and only the bell is
    // left out.
    StationView view({"SIM-1"}, terminal, terminal, terminal, true, true);
    view.Fail(0, "Programmer not connected.");
    EXPECT_THAT(terminal.str(), HasSubstr("FAIL Programmer not connected: take the board off"));
    EXPECT_THAT(terminal.str(), Not(HasSubstr("\a")));
}

TEST(StationViewTest, elsewhere_only_each_finished_board_is_a_plain_line) {
    std::ostringstream log;
    std::ostringstream status;
    std::ostringstream errors;
    StationView view({"SIM-1", "SIM-2"}, log, status, errors, false, false);
    // A note goes to the error output with its port's name in front, so it does not mix with the
    // log's lines.
    view.Note(1, "Serial port not available.");
    view.Chip(0, "ATmega48");
    view.Progress(0, 50, 100, kFlashProgramRunning);
    view.Progress(0, 100, 100, kFlashProgramEnded);
    view.Pass(0, "");
    view.Fail(1, "Programmer not connected.");
    view.Finished(Board("SIM-1", true), "");
    view.Finished(Board("SIM-2", false, "Programmer not connected."), "");
    // No line is redrawn where there is no terminal, so the chip, progress, pass and fail calls
    // above write nothing here.
    EXPECT_EQ(status.str(), "");
    EXPECT_EQ(errors.str(), "SIM-2: Serial port not available.\n");
    const std::string lines = log.str();
    EXPECT_THAT(lines, HasSubstr("  SIM-1  ATmega48  programmed  1.2 s\n"));
    EXPECT_THAT(lines, HasSubstr("  SIM-2  ATmega48  failed  1.2 s  Programmer not connected.\n"));
    // Exactly one line for each Finished call; none of the other calls may add one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    // Pass and Finished were both called for the first port, and Fail and Finished for the second,
    // but each board counts once.
    EXPECT_EQ(view.Programmed(), 1);
    EXPECT_EQ(view.Failed(), 1);
}

}  // namespace
}  // namespace ostra::cli
