// How a run from the window ends when it does not end well: a firmware that is not the
// catalog's, a board left erased and the next update that offers its EEPROM back, a line that
// falls silent, and the system asking the program to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>

#include "FormsTestSupport.h"
#include "programming/RunRecord.h"

namespace ostra::formstest {
namespace {

using M = forms::MainFormControls;
using P = forms::ProgFormControls;

// Presses "Update Firmware" for an item on the simulated port. duringRun sees the dialog at
// every chance while its run goes on; once the run has ended, its log is kept and the dialog
// closed. Returns that log.
std::vector<std::string> RunUpdate(TestProgram& program, int item,
                                   const std::function<void(FakeWindow&)>& duringRun = {}) {
    FakeWindow& dialog = program.Prog();
    program.PickItem(item);
    program.Main().Type(M::PortBox, "SIM");
    std::vector<std::string> log;
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top != &dialog) {
            return;
        }
        if (dialog[P::CloseButton].Text != "Close") {
            if (duringRun) {
                duringRun(dialog);
            }
            return;
        }
        log = dialog[P::Memo].Lines;
        dialog.Click(P::CloseButton);
    };
    program.Main().Click(M::ButtonUpdate);
    program.Toolkit.User = {};
    return log.empty() ? dialog[P::Memo].Lines : log;
}

std::vector<RunRecord> Records(TestProgram& program) {
    std::vector<RunRecord> records;
    for (const std::string& line :
         test::OutputLines(test::ReadFileText(program.Environment.RunRecordFile))) {
        records.push_back(ParseRunRecord(line).value());
    }
    return records;
}

TEST(RunEndingsTest, a_firmware_file_that_differs_from_its_digest_never_reaches_the_port) {
    const CatalogCopy catalog(DemoFolder());
    std::string text = test::ReadFileText(catalog.Path());
    const std::string firmware = "Firmware=kd7_main.hex\n";
    text.insert(text.find(firmware) + firmware.size(), "SHA256=" + std::string(64, '0') + "\n");
    catalog.WriteCatalog(text);
    TestProgram program(catalog.Path());
    program.ShowMain();
    const std::vector<uint8_t> flashBefore = program.Simulator()->Target().Flash();
    const auto fusesBefore = program.Simulator()->Target().Fuses();

    const std::vector<std::string> log = RunUpdate(program, 1);

    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    const SeenMessage& box = program.Toolkit.Messages[0];
    EXPECT_EQ(box.Kind, forms::MessageKind::kError);
    EXPECT_NE(box.Text.find("kd7_main.hex does not match the catalog's SHA256"), std::string::npos)
        << box.Text;
    // Refused before the run opened the port: its log holds the reason alone.
    EXPECT_EQ(log, std::vector<std::string>{box.Text});
    EXPECT_EQ(program.Simulator()->Target().Flash(), flashBefore);
    EXPECT_EQ(program.Simulator()->Target().Fuses(), fusesBefore);
}

struct WhichBoardCase {
    const char* Name;
    friend void PrintTo(const WhichBoardCase& c, std::ostream* out) { *out << c.Name; }
    bool Production;
    bool AnswerYes;
    bool Asked;
    bool Restored;
};

class WhichBoardTest : public testing::TestWithParam<WhichBoardCase> {};

// The update stops after the erase, before any EEPROM byte is back: the board is left blank.
// The user does what the window tells: "Update Firmware" again.
TEST_P(WhichBoardTest, the_next_update_of_a_board_left_blank_offers_its_eeprom_back) {
    const WhichBoardCase& c = GetParam();
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain("YES", c.Production);
    std::vector<uint8_t>& eeprom = program.Simulator()->Target().Eeprom();
    for (std::size_t i = 0; i < eeprom.size(); ++i) {
        eeprom[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    const std::vector<uint8_t> calibration = eeprom;

    bool aborted = false;
    const std::vector<std::string> stopped = RunUpdate(program, 1, [&](FakeWindow& dialog) {
        if (!aborted && dialog[P::StatusLabel].Text.starts_with("Programming/Verifying EEProm")) {
            aborted = true;
            dialog.Click(P::CloseButton);
        }
    });
    ASSERT_TRUE(aborted);
    ASSERT_TRUE(std::all_of(eeprom.begin(), eeprom.end(), [](uint8_t b) { return b == 0xFF; }));
    const std::string backup = Records(program).back().EepromBackup;
    ASSERT_FALSE(backup.empty());
    EXPECT_TRUE(Contains(stopped, "eeprom backup kept in " + backup));

    // What became of the board, and what to do, in words.
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    const SeenMessage& told = program.Toolkit.Messages[0];
    EXPECT_EQ(told.Window, "ProgForm");
    EXPECT_NE(told.Text.find("The board is erased"), std::string::npos) << told.Text;
    EXPECT_NE(told.Text.find("Its EEPROM is kept in " + backup + "."), std::string::npos);
    EXPECT_EQ(told.Text.find("\"Update Firmware\" again") != std::string::npos, !c.Production)
        << told.Text;

    program.Toolkit.Messages.clear();
    program.Toolkit.AnswerYes = c.AnswerYes;
    const std::vector<std::string> next = RunUpdate(program, 1);

    EXPECT_EQ(next.back(), "done without any problem.");
    if (c.Asked) {
        ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
        const SeenMessage& question = program.Toolkit.Messages[0];
        EXPECT_TRUE(std::regex_match(
            question.Text, std::regex("Is this the board whose update stopped at "
                                      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\? "
                                      "Put its EEPROM back\\?")))
            << question.Text;
        EXPECT_EQ(question.YesWord, "Put it back");
        EXPECT_EQ(question.NoWord, "Keep blank");
    } else {
        EXPECT_TRUE(program.Toolkit.Messages.empty());
    }
    EXPECT_EQ(Contains(next, "putting back the eeprom kept in " + backup), c.Restored);
    if (c.Restored) {
        EXPECT_EQ(eeprom, calibration);
        EXPECT_TRUE(Records(program).back().EepromFromBackup);
    } else {
        EXPECT_TRUE(std::all_of(eeprom.begin(), eeprom.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WhichBoardTest,
    testing::Values(WhichBoardCase{"the_user_puts_it_back", false, true, true, true},
                    WhichBoardCase{"the_user_keeps_it_blank", false, false, true, false},
                    // Boards are swapped without a word on the maker's line.
                    WhichBoardCase{"production_mode_asks_nothing", true, true, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RunEndingsTest, a_silent_line_shows_how_long_it_waits_and_abort_ends_the_wait) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    const std::regex waiting(
        "Programming/Verifying flash\\.\\.\\. [0-9]+%  waiting for the programmer: ([0-9]+) s");
    std::vector<std::string> waits;  // the status lines that told of a wait
    bool clicked = false;
    int waitsAfterClick = 0;
    const std::vector<std::string> log = RunUpdate(program, 1, [&](FakeWindow& dialog) {
        const std::string status = dialog[P::StatusLabel].Text;
        if (status.starts_with("Programming/Verifying flash")) {
            program.Simulator()->Fault().Silent = true;
        }
        std::smatch match;
        if (!std::regex_match(status, match, waiting) ||
            (!waits.empty() && waits.back() == status)) {
            return;
        }
        if (clicked) {
            ++waitsAfterClick;
            return;
        }
        waits.push_back(status);
        clicked = true;
        dialog.Click(P::CloseButton);
    });
    // Told after the first whole second, beside what the status line showed.
    ASSERT_TRUE(clicked);
    EXPECT_NE(waits.front().find("programmer: 1 s"), std::string::npos);
    // No wait outlived the click.
    EXPECT_EQ(waitsAfterClick, 0);
    EXPECT_TRUE(Contains(log, "programming interrupted: Aborted."));
    EXPECT_EQ(program.Prog()[P::StatusLabel].Text, "Aborted.");
}

// Stands in for the system: the test says when it asks the program to end.
class HeldEndRequests : public forms::EndRequests {
  public:
    void Hear() override {
        Hearing = true;
        ++Heard;
    }
    void Ignore() override { Hearing = false; }
    bool Requested() const override { return Asked; }

    bool Hearing = false;
    int Heard = 0;
    bool Asked = false;
};

TEST(RunEndingsTest, the_system_asking_to_end_stops_the_run_as_abort_does_then_the_program_ends) {
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked during the flash write" : "never asked");
        const CatalogCopy catalog(DemoFolder());
        TestProgram program(catalog.Path());
        HeldEndRequests ends;
        program.Environment.Ends = &ends;
        program.ShowMain();
        bool heardWhileRunning = false;
        const std::vector<std::string> log = RunUpdate(program, 1, [&](FakeWindow& dialog) {
            heardWhileRunning = heardWhileRunning || ends.Hearing;
            if (asked && dialog[P::StatusLabel].Text.starts_with("Programming/Verifying flash")) {
                ends.Asked = true;
            }
        });

        EXPECT_TRUE(heardWhileRunning);
        EXPECT_EQ(ends.Heard, 1);
        // Outside a run the system's request ends the program as it always does.
        EXPECT_FALSE(ends.Hearing);
        EXPECT_FALSE(program.Prog().Visible());
        const RunRecord record = Records(program).back();
        if (!asked) {
            EXPECT_EQ(log.back(), "done without any problem.");
            EXPECT_EQ(program.Toolkit.ApplicationEnds, 0);
            EXPECT_TRUE(program.Main().Visible());
            continue;
        }
        // Stopped at the next block, with the backup named and the run recorded; no box waits
        // for an answer that nobody may be left to give.
        EXPECT_TRUE(Contains(log, "programming interrupted: Aborted."));
        EXPECT_TRUE(Contains(log, "eeprom backup kept in " + record.EepromBackup));
        EXPECT_EQ(record.Outcome, "link_error");
        EXPECT_TRUE(record.Erased);
        EXPECT_TRUE(std::filesystem::exists(record.EepromBackup));
        EXPECT_TRUE(program.Toolkit.Messages.empty());
        EXPECT_EQ(program.Toolkit.ApplicationEnds, 1);
        EXPECT_EQ(program.Remembered.Value, "SIM");
    }
}

}  // namespace
}  // namespace ostra::formstest
