/*
 * Checks what a user sees while several boards are programmed at once: live status lines with log
 * lines above them, the plain form without a terminal, and the closing list of results. Expected
 * strings hold the exact control sequences, so an extra redraw fails a test as surely as a wrong
 * word.
 */
#include "cli/PortStatusLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/PortResults.h"

namespace ostra::cli {
namespace {

using ::testing::HasSubstr;

// Log and status on one stream, as on a terminal where both show.
TEST(PortStatusLinesTest, a_log_line_scrolls_above_the_status_lines_which_are_drawn_again) {
    std::ostringstream terminal;
    PortStatusLines board({"ttyUSB0", "ttyUSB1"}, terminal, terminal, true, false);
    EXPECT_EQ(terminal.str(), "ttyUSB0  -  waiting\nttyUSB1  -  waiting\n");
    terminal.str("");

    board.Chip(1, "ATmega644P");
    board.Phase(1, 512, 2048, kEepromReadRunning);
    // ESC[2F goes up two lines, one per board, and ESC[J clears from there down, so each change
    // draws the whole block again. 512 of 2048 is the 25% shown.
    EXPECT_EQ(terminal.str(),
              "\033[2F\033[JttyUSB0  -  waiting\nttyUSB1  ATmega644P  waiting\n"
              "\033[2F\033[JttyUSB0  -  waiting\nttyUSB1  ATmega644P  Reading EEProm... 25%\n");
    terminal.str("");

    board.Log(0, "programming flash...");
    EXPECT_EQ(terminal.str(),
              "\033[2F\033[JttyUSB0: programming flash...\n"
              "ttyUSB0  -  waiting\nttyUSB1  ATmega644P  Reading EEProm... 25%\n");
    terminal.str("");

    // The same status again draws nothing; closing takes the status lines away for good.
    board.Phase(1, 513, 2048, kEepromReadRunning);
    // 513 of 2048 still comes to 25 percent, so the text is the same and no redraw is due.
    EXPECT_EQ(terminal.str(), "");
    board.Close();
    board.Log(1, "done without any problem.");
    EXPECT_EQ(terminal.str(), "\033[2F\033[JttyUSB1: done without any problem.\n");
}

TEST(PortStatusLinesTest, without_a_terminal_each_ended_phase_is_one_plain_line) {
    std::ostringstream log;
    std::ostringstream status;
    PortStatusLines board({"SIM-1", "SIM-2"}, log, status, false, false);
    board.Chip(0, "ATmega8");
    board.Phase(0, 10, 100, kFlashProgramRunning);
    board.Waiting(0, 3000);
    board.Phase(0, 1, 1, kFlashProgramEnded);
    board.Log(1, "reading eeprom...");
    // The running phase and the wait leave no trace in status; the ended phase makes the line, and
    // the log goes to its own stream with the port in front.
    EXPECT_EQ(status.str(), "SIM-1  ATmega8  Flash programmed ok.\n");
    EXPECT_EQ(log.str(), "SIM-2: reading eeprom...\n");
}

TEST(PortStatusLinesTest, quiet_shows_neither_log_nor_status) {
    std::ostringstream terminal;
    PortStatusLines board({"A"}, terminal, terminal, true, true);
    board.Phase(0, 1, 1, kFlashProgramEnded);
    board.Log(0, "programming flash...");
    EXPECT_EQ(terminal.str(), "");
}

TEST(PortResultsTest, port_names_become_safe_file_name_endings) {
    // Leading slashes, backslashes and dots fall away and separators further in become
    // underscores; a name with nothing left becomes "port".
    const struct {
        const char* Port;
        const char* Safe;
    } cases[] = {{"/dev/ttyUSB0", "dev_ttyUSB0"},
                 {"SIM:ATmega328P", "SIM_ATmega328P"},
                 {"COM3", "COM3"},
                 {"\\\\.\\COM12", "COM12"},
                 {"../../etc/x", "etc_x"},
                 {"///", "port"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SafePortName(c.Port), c.Safe) << c.Port;
    }
}

TEST(PortResultsTest, one_line_per_board_then_the_count_and_quiet_keeps_the_failures) {
    // In order: port, chip, success, error, backup file, seconds. An empty chip or backup drops
    // its part of the line, and seconds are shown with one decimal, 12.34 as 12.3.
    const std::vector<BoardResult> results = {
        {"ttyUSB0", "ATmega644P", true, "", "", 12.34},
        {"ttyUSB1", "", false, "Programmer not found.", "", 2.0},
        {"ttyUSB2", "ATmega644P", false, "Aborted.", "/b/ATmega644P-x.eep", 3.04}};
    std::ostringstream out;
    std::ostringstream errors;
    PrintResults(results, out, errors, false);
    EXPECT_EQ(out.str(),
              "ttyUSB0: ATmega644P: programmed in 12.3 s\n"
              "ttyUSB1: failed after 2.0 s: Programmer not found.\n"
              "ttyUSB2: ATmega644P: failed after 3.0 s: Aborted.; eeprom backup kept in "
              "/b/ATmega644P-x.eep\n"
              "1 of 3 boards programmed\n");
    EXPECT_EQ(errors.str(), "");

    std::ostringstream quietOut;
    // errors is still empty from the first call, so the text found in it below comes from the
    // quiet run.
    PrintResults(results, quietOut, errors, true);
    EXPECT_EQ(quietOut.str(), "");
    EXPECT_THAT(errors.str(), HasSubstr("ttyUSB1: failed after"));
    EXPECT_THAT(errors.str(), HasSubstr("ttyUSB2: ATmega644P: failed after"));
    EXPECT_THAT(errors.str(), ::testing::Not(HasSubstr("ttyUSB0")));
}

}  // namespace
}  // namespace ostra::cli
