// "Update Firmware" and "Check": the item's preparation, the programming dialog's run with its
// log, status, progress and "Abort", and the two queries, on the simulated programmer.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <regex>

#include "FormsTestSupport.h"
#include "programming/ErrorText.h"
#include "programming/ProgrammerQueries.h"
#include "programming/RunRecord.h"

namespace ostra::formstest {
namespace {

using M = forms::MainFormControls;
using P = forms::ProgFormControls;

// What one press of "Update Firmware" led to.
struct UpdateOutcome {
    bool DialogShown = false;
    // Starts true and is and-ed at each chance, so one look at a disabled button makes it false
    // for good. It stays true when the dialog never shows.
    bool UpdateEnabledMeanwhile = true;
    // The dialog as it first showed, before its run cleared the log.
    std::string ShownCaption, ShownChip, ShownStatus, ShownButton;
    // Stays -1 when the dialog never showed, which keeps that case apart from a bar standing at 0.
    int ShownBar = -1;
    std::vector<std::string> ShownLog;
    // The dialog when its run had ended.
    std::vector<std::string> Log;
    std::string Status, Chip;
    std::string StatusTip;  // what the status line shows of itself when the pointer rests on it
    Rgb StatusColour;
    forms::ProgressState Bar;
    // Which button Enter would press: none while the run goes on, "Close" after it.
    bool DefaultButtonDuringRun = false;
    bool CloseIsDefault = false;
};

// Presses "Update Firmware" for an item on the simulated port and closes the dialog once its
// run has ended. duringRun sees the dialog at every chance while it runs.
UpdateOutcome Update(TestProgram& program, int item,
                     const std::function<void(FakeWindow&)>& duringRun = {},
                     bool closeWithEnter = false) {
    FakeWindow& main = program.Main();
    FakeWindow& dialog = program.Prog();
    program.PickItem(item);
    main.Type(M::PortBox, "SIM");
    UpdateOutcome outcome;
    // The click on "Update Firmware" returns only after the dialog is done, so all that happens in
    // between is seen and steered from this hook. It looks at the topmost window and leaves
    // everything but the dialog alone.
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top != &dialog) {
            return;
        }
        outcome.UpdateEnabledMeanwhile =
            outcome.UpdateEnabledMeanwhile && main[M::ButtonUpdate].Enabled;
        // Taken at the first chance only, before the start timer has set off the run. There is no
        // return here: the same call goes on to the button check below, so duringRun sees this
        // first moment too.
        if (!outcome.DialogShown) {
            outcome.DialogShown = true;
            outcome.ShownCaption = dialog.Caption();
            outcome.ShownChip = dialog[P::ChipLabel].Text;
            outcome.ShownStatus = dialog[P::StatusLabel].Text;
            outcome.ShownButton = dialog[P::CloseButton].Text;
            outcome.ShownBar = dialog[P::ProgressBar].Progress.Position;
            outcome.ShownLog = dialog[P::Memo].Lines;
        }
        // The button's text tells the two phases apart: any text but "Close" means that the run
        // has not ended, and a click would then abort it.
        if (dialog[P::CloseButton].Text != "Close") {
            // Or-ed at each chance, so a single sighting of a default button during the run is
            // kept to the end.
            outcome.DefaultButtonDuringRun =
                outcome.DefaultButtonDuringRun || dialog[P::CloseButton].Default;
            if (duringRun) {
                duringRun(dialog);
            }
            return;
        }
        // Everything is read before the dialog is closed. If the dialog never gets as far as
        // "Close", these fields keep their initial values and Log stays empty.
        outcome.Log = dialog[P::Memo].Lines;
        outcome.Status = dialog[P::StatusLabel].Text;
        outcome.StatusTip = dialog[P::StatusLabel].ToolTip;
        outcome.StatusColour = dialog[P::StatusLabel].Colour;
        outcome.Chip = dialog[P::ChipLabel].Text;
        outcome.Bar = dialog[P::ProgressBar].Progress;
        outcome.CloseIsDefault = dialog[P::CloseButton].Default;
        // Enter goes through the default button while the click names its button, so the Enter way
        // also shows that "Close" can be reached from the keyboard.
        if (closeWithEnter) {
            dialog.PressEnter();
        } else {
            dialog.Click(P::CloseButton);
        }
    };
    main.Click(M::ButtonUpdate);
    // The hook holds references to outcome, item controls and duringRun, so it must not outlive
    // this call. Clearing it also lets a test call Update again on the same program.
    program.Toolkit.User = {};
    return outcome;
}

// Finds the text as a plain run of bytes at any position. It compares char with uint8_t, which
// holds for ASCII; where char is signed, a character from 0x80 up would match no byte.
bool HoldsText(const std::vector<uint8_t>& memory, const std::string& text) {
    return std::search(memory.begin(), memory.end(), text.begin(), text.end()) != memory.end();
}

TEST(ProgFormTest, an_update_on_the_simulator_programs_the_chip) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    const UpdateOutcome outcome = Update(program, 1);

    EXPECT_TRUE(program.Toolkit.Messages.empty());
    EXPECT_TRUE(outcome.DialogShown);
    EXPECT_EQ(outcome.ShownCaption, "Programming...");
    EXPECT_EQ(outcome.ShownChip, "Unknown");
    EXPECT_EQ(outcome.ShownButton, "Abort");
    EXPECT_FALSE(outcome.UpdateEnabledMeanwhile);
    EXPECT_FALSE(program.Prog().Visible());

    // Variant 2 of the item names the simulated ATmega644P.
    std::vector<std::string> log = outcome.Log;
    // An assertion rather than an expectation, because the lines below index into the log.
    ASSERT_EQ(log.size(), 19u);
    // The size depends on the demo's image, so it is only checked to be a number without a leading
    // zero, then replaced by N. The other 18 lines can so be compared word for word.
    EXPECT_TRUE(std::regex_match(log[7], std::regex("flash file size is [1-9][0-9]*")));
    log[7] = "flash file size is N";
    // The order counts as much as the texts: the chip type is known before the flash file is
    // loaded, the EEPROM is read before the erase and programmed after it, and the port time goes
    // from 100 to 50 only after the three fuses.
    EXPECT_EQ(
        log,
        (std::vector<std::string>{
            "opening serial port SIM", "reseting programmer", "setting port time to 100",
            "enabling programming mode", "reading chip type...", "chip type is ATmega644P",
            "loading flash file...", "flash file size is N", "setting port time to 100",
            "programming Lo fuse $E2", "programming Hi fuse 0xD8", "programming Ex fuse 0xFD",
            "setting port time to 50", "reading eeprom...", "erasing chip", "programming eeprom...",
            "programming flash...", "disabling programming mode", "done without any problem."}));
    EXPECT_EQ(outcome.Status, "Flash programmed ok.");
    EXPECT_EQ(outcome.StatusColour, kStatusGreen);
    EXPECT_EQ(outcome.Bar.Colour, kStatusGreen);
    EXPECT_EQ(outcome.Bar.Position, outcome.Bar.Maximum);
    EXPECT_EQ(outcome.Chip, "ATmega644P");
    EXPECT_EQ(program.Toolkit.Beeps, 0);

    const auto chip = program.Simulator();
    // The log alone could claim success, so the simulated chip's own memory is searched for both
    // the firmware's version text and the boot text.
    EXPECT_TRUE(HoldsText(chip->Target().Flash(), "K71-V 2.4.1 (2024-05-14)"));
    EXPECT_TRUE(HoldsText(chip->Target().Flash(), "K71*V 1.2 boot"));
    // Fuses() holds Lo, Hi and Ex in this order. The log writes the first one as $E2 and the
    // others with 0x; in the chip both notations must have become plain bytes, here 0xE2 and 0xD8.
    EXPECT_EQ(chip->Target().Fuses()[0], 0xE2);
    EXPECT_EQ(chip->Target().Fuses()[1], 0xD8);
    EXPECT_EQ(chip->Target().Fuses()[2], 0xFD);
}

TEST(ProgFormTest, an_update_from_the_window_is_recorded_in_the_run_log) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    const UpdateOutcome outcome = Update(program, 1);
    EXPECT_EQ(outcome.Log.back(), "done without any problem.");

    const std::vector<std::string> lines =
        test::OutputLines(test::ReadFileText(program.Environment.RunRecordFile));
    // The record file lies in this program's own temporary folder, so one update must leave
    // exactly one line in it, whatever other tests have run.
    ASSERT_EQ(lines.size(), 1u);
    const std::optional<RunRecord> record = ParseRunRecord(lines[0]);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Program, "ostra");
    EXPECT_EQ(record->Port, "SIM");
    EXPECT_EQ(record->Chip, "ATmega644P");
    EXPECT_EQ(record->Item, std::optional<int>(1));
    EXPECT_EQ(record->ItemName, "KD-7 amplifier main board");
    // rfind with position 0 can match only at the start, so this is a prefix test: the record may
    // carry more after the version number.
    EXPECT_EQ(record->Version.rfind("K71-V 2.4.1", 0), 0u);
    EXPECT_EQ(record->FuseLo, "$E2");
    EXPECT_EQ(record->Outcome, "ok");
    // A SHA-256 digest is 32 bytes, which makes 64 hexadecimal digits.
    EXPECT_EQ(record->FirmwareSha256.size(), 64u);
    EXPECT_FALSE(record->EepromBackup.empty());
}

// Enter, Enter, Enter after an update must not end the program: the focus goes back to the
// button that started the run.
TEST(ProgFormTest, after_the_run_the_focus_is_back_on_update_firmware) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    // The focus is set by hand to give the dialog a known place to return it to; the run itself
    // disables this button for a while.
    program.Main().Focus(M::ButtonUpdate);
    Update(program, 1, {}, /*closeWithEnter=*/true);
    EXPECT_EQ(program.Main().Focused(), M::ButtonUpdate);
    EXPECT_TRUE(program.Main()[M::ButtonUpdate].Enabled);
}

TEST(ProgFormTest, after_the_run_enter_closes_the_dialog_and_never_during_it) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    int entersDuringRun = 0;
    const UpdateOutcome outcome = Update(
        program, 1,
        [&](FakeWindow& dialog) {
            ++entersDuringRun;
            dialog.PressEnter();
        },
        /*closeWithEnter=*/true);
    // Without this the test would pass even if Enter had never been pressed during the run. That
    // the status still reads "Flash programmed ok." and not "Aborted." shows that those presses
    // did nothing.
    EXPECT_GT(entersDuringRun, 0);
    EXPECT_EQ(outcome.Status, "Flash programmed ok.");
    EXPECT_FALSE(outcome.DefaultButtonDuringRun);
    EXPECT_TRUE(outcome.CloseIsDefault);
    EXPECT_FALSE(program.Prog().Visible());
}

TEST(ProgFormTest, abort_during_the_flash_write_stops_the_run) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    bool clicked = false;
    const UpdateOutcome outcome = Update(program, 3, [&](FakeWindow& dialog) {
        // Waiting for this status puts the click after the erase, in the middle of the flash
        // write; an earlier abort would leave the board's old contents in place and bring no
        // warning. The flag limits it to one click.
        if (!clicked && dialog[P::StatusLabel].Text.starts_with("Programming/Verifying flash")) {
            clicked = true;
            dialog.Click(P::CloseButton);
        }
    });
    EXPECT_TRUE(clicked);
    // The board is left erased: a box says so once the run has ended.
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Text.rfind("The board is erased", 0), 0u);
    EXPECT_TRUE(Contains(outcome.Log, "programming flash..."));
    EXPECT_TRUE(Contains(outcome.Log, "programming interrupted: Aborted."));
    // After the erase the log ends where the device's EEPROM is kept, then what to do.
    ASSERT_GE(outcome.Log.size(), 2u);
    EXPECT_EQ(outcome.Log[outcome.Log.size() - 2].rfind("eeprom backup kept in ", 0), 0u);
    EXPECT_EQ(outcome.Log.back().rfind("the board is erased", 0), 0u);
    EXPECT_EQ(outcome.Status, "Aborted.");
    EXPECT_EQ(outcome.StatusColour, kStatusRed);
    EXPECT_EQ(outcome.Bar.Position, 0);
    // A stopped run beeps once, where the successful update above expects no beep.
    EXPECT_EQ(program.Toolkit.Beeps, 1);
    // Written up to the interrupted page: the version text at the image's end is missing.
    EXPECT_FALSE(HoldsText(program.Simulator()->Target().Flash(), "RT2-V 3.0.2"));
}

TEST(ProgFormTest, abort_while_the_line_is_dead_stops_the_run_at_once) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    bool silenced = false;
    bool clicked = false;
    const UpdateOutcome outcome = Update(program, 1, [&](FakeWindow& dialog) {
        // The first look at the dialog comes after the chip query has passed and before the run
        // starts. Going silent here makes the run meet the dead line; a programmer silent from the
        // outset would already fail the query, and the dialog would never open.
        if (!silenced) {
            // The chip query is done; the programmer dies before the run begins.
            program.Simulator()->Fault().Silent = true;
            silenced = true;
        } else if (!clicked && Contains(dialog[P::Memo].Lines, "reseting programmer")) {
            // Only a run that lets the windows work while it waits can see this click.
            clicked = true;
            dialog.Click(P::CloseButton);
        }
    });
    EXPECT_TRUE(clicked);
    // Here the interruption is the last line. The run never got to the erase, so neither the
    // backup's place nor the advice about an erased board follows, as they do after an abort in
    // the flash write.
    EXPECT_EQ(outcome.Log.back(), "programming interrupted: Aborted.");
    EXPECT_EQ(outcome.Status, "Aborted.");
    EXPECT_EQ(outcome.StatusColour, kStatusRed);
}

TEST(ProgFormTest, a_catalog_fuse_that_is_no_byte_is_refused_before_the_dialog_opens) {
    const CatalogCopy catalog(DemoFolder());
    std::string text = test::ReadFileText(catalog.Path());
    const std::size_t at = text.find("Fuse_Hi_2=0xD8");
    // replace would throw on npos, so a demo catalog without this entry must stop the test here.
    ASSERT_NE(at, std::string::npos);
    // The 14 characters of the old entry give way to one with 0x1D8, which is 472 and so more than
    // the 255 a fuse byte can hold.
    catalog.WriteCatalog(text.replace(at, 14, "Fuse_Hi_2=0x1D8"));
    TestProgram program(catalog.Path());
    program.ShowMain();
    // Starts true so that the check below also fails if no box ever appears. The callback reads
    // the button when the message is shown, since after the click it is enabled again.
    bool updateEnabledDuringBox = true;
    program.Toolkit.OnMessage = [&](const SeenMessage&) {
        updateEnabledDuringBox = program.Main()[M::ButtonUpdate].Enabled;
    };
    program.PickItem(1);
    program.Main().Type(M::PortBox, "SIM");
    // auto makes a copy here, so the comparison after the click is with the old values and shows
    // that the refusal came before the chip was touched.
    const auto fusesBefore = program.Simulator()->Target().Fuses();
    program.Main().Click(M::ButtonUpdate);

    EXPECT_FALSE(program.Prog().Visible());
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kError);
    EXPECT_EQ(program.Toolkit.Messages[0].Caption, "BRELO Ostra");
    EXPECT_NE(program.Toolkit.Messages[0].Text.find("Hi fuse '0x1D8'"), std::string::npos);
    EXPECT_FALSE(updateEnabledDuringBox);
    EXPECT_EQ(program.Simulator()->Target().Fuses(), fusesBefore);
    EXPECT_TRUE(program.Main()[M::ButtonUpdate].Enabled);
    EXPECT_EQ(program.Main().Focused(), M::ButtonUpdate);
}

TEST(ProgFormTest, a_second_run_after_a_flash_that_failed_verification_starts_afresh) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    // Makes the first run's verification of the flash fail. The test does not take the corruption
    // back, yet the second run has to succeed, so it must be used up by then.
    program.Simulator()->CorruptReads({sim::ReadCorruption::Memory::kFlash, 0, 10});

    const UpdateOutcome failed = Update(program, 8);
    ASSERT_TRUE(failed.DialogShown);
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Text.rfind("The board is erased", 0), 0u);
    EXPECT_TRUE(Contains(failed.Log, "programming interrupted: Flash programm error!"));
    const auto begin = std::find(failed.Log.begin(), failed.Log.end(), "*** data dump begin ***");
    const auto end = std::find(failed.Log.begin(), failed.Log.end(), "*** data dump end ***");
    // Two markers directly after each other are 1 apart, so a distance above 1 means that there
    // are lines between them.
    EXPECT_TRUE(begin != failed.Log.end() && end - begin > 1);
    EXPECT_EQ(failed.Status, "Flash programm error!");
    EXPECT_EQ(failed.StatusColour, kStatusRed);
    EXPECT_EQ(failed.Bar.Position, 0);

    // The same program and the same dialog are used again, so any chip name, status, bar position
    // or button text left from the failed run would show up in this outcome.
    const UpdateOutcome second = Update(program, 8);
    EXPECT_EQ(second.ShownChip, "Unknown");
    EXPECT_EQ(second.ShownStatus, "");
    EXPECT_EQ(second.ShownBar, 0);
    EXPECT_EQ(second.ShownButton, "Abort");
    // The old log stays until the new run clears it.
    EXPECT_EQ(second.ShownLog, failed.Log);
    EXPECT_EQ(second.Log.front(), "opening serial port SIM");
    EXPECT_EQ(second.Log.back(), "done without any problem.");
    EXPECT_EQ(second.Status, "Flash programmed ok.");
    EXPECT_EQ(second.StatusColour, kStatusGreen);
    // An abort flag left set would stop the next run, so it must be down after a finished one.
    EXPECT_FALSE(program.Program.ProgForm().AbortRequested);
}

TEST(ProgFormTest, a_run_stopped_by_another_failure_keeps_its_reason_on_screen) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    // Item 4's firmware file is not part of the demo.
    const UpdateOutcome outcome = Update(program, 4);
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    const SeenMessage& box = program.Toolkit.Messages[0];
    // This failure arises inside the run, so its box belongs to the dialog. A failed chip query
    // happens earlier and reports on the main window instead.
    EXPECT_EQ(box.Window, "ProgForm");
    EXPECT_EQ(box.Kind, forms::MessageKind::kError);
    EXPECT_NE(box.Text.find("rt2_remote.hex"), std::string::npos);
    EXPECT_EQ(outcome.Status, box.Text);
    EXPECT_EQ(outcome.StatusColour, kStatusRed);
    // A status line cuts a long text off; once the box is closed, the whole reason is still
    // there: under the pointer, and as the log's last line, after where the run stopped.
    EXPECT_EQ(outcome.StatusTip, box.Text);
    ASSERT_GE(outcome.Log.size(), 2u);
    // Loading comes before the erase in a run's order, so a missing firmware file stops the run
    // while the board still has its old contents.
    EXPECT_EQ(outcome.Log[outcome.Log.size() - 2], "loading flash file...");
    EXPECT_EQ(outcome.Log.back(), box.Text);

    // The next showing starts without the old reason.
    const UpdateOutcome next = Update(program, 1);
    // Item 1 has its firmware file in the demo, so this run succeeds, and the tooltip is checked
    // after a run that had no reason of its own to put there.
    EXPECT_EQ(next.Status, "Flash programmed ok.");
    EXPECT_EQ(next.StatusTip, "");
}

TEST(ProgFormTest, an_item_without_a_variant_for_the_chip_is_refused) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    bool updateEnabledDuringBox = true;
    // Taken while the box is up, because the button is enabled again by the time the click
    // returns. The flag starts true, so a box that never shows makes the check fail.
    program.Toolkit.OnMessage = [&](const SeenMessage&) {
        updateEnabledDuringBox = program.Main()[M::ButtonUpdate].Enabled;
    };
    program.PickItem(5);
    program.Main().Type(M::PortBox, "SIM");
    program.Main().Click(M::ButtonUpdate);

    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Text,
              "This item cannot be programmed using this selection!");
    // An item that does not suit the chip is told as a plain message, unlike the unusable fuse
    // value above, which is shown as an error.
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kPlain);
    EXPECT_EQ(program.Toolkit.Messages[0].Caption, "BRELO Ostra");
    EXPECT_FALSE(updateEnabledDuringBox);
    EXPECT_TRUE(program.Main()[M::ButtonUpdate].Enabled);
    EXPECT_EQ(program.Main().Focused(), M::ButtonUpdate);
    EXPECT_FALSE(program.Prog().Visible());
    EXPECT_EQ(program.Program.ProgForm().Parameters.FlashFile, "");
}

struct QueryCase {
    const char* Name;
    // GoogleTest finds this function by argument-dependent lookup and prints the case's name in a
    // failure report; without it the report would show the struct's raw bytes.
    friend void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.Name; }
    const char* Port;
    bool Silent;
    // The code whose ErrorText the message box must show.
    int32_t Code;
};

// Runs one test body over the ways in which the chip query can fail before the dialog opens.
class ChipQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(ChipQueryTest, a_failed_chip_query_shows_only_its_error) {
    const QueryCase& c = GetParam();
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    // Set in both cases, but it matters only for the one on SIM; the other names a port that does
    // not exist and never gets to a programmer.
    program.Simulator()->Fault().Silent = c.Silent;
    program.PickItem(1);
    program.Main().Type(M::PortBox, c.Port);
    program.Main().Click(M::ButtonUpdate);

    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Window, "MainForm");
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kError);
    EXPECT_EQ(program.Toolkit.Messages[0].Caption, "Error");
    EXPECT_EQ(program.Toolkit.Messages[0].Text, ErrorText(c.Code));
    EXPECT_FALSE(program.Prog().Visible());
    // The port's name must have reached the dialog's parameters although the dialog stays closed:
    // it is handed over even when the query fails.
    EXPECT_EQ(program.Program.ProgForm().Parameters.PortName, c.Port);
    EXPECT_TRUE(program.Main()[M::ButtonUpdate].Enabled);
}

// The last argument names each test after its case instead of its index. GoogleTest accepts only
// letters, digits and underscores there, so a new case's Name must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Failures, ChipQueryTest,
    testing::Values(QueryCase{"no_programmer_answers", "SIM", true, kNotConnected},
                    QueryCase{"no_such_port", "ttyOSTRA-NONE", false, kPortNotAvailable}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ProgFormTest, check_shows_the_programmers_identity_or_the_error) {
    const CatalogCopy catalog(DemoFolder());
    for (const bool answers : {true, false}) {
        // Built anew in each round, so the message list starts empty and the count of one below
        // holds for both.
        TestProgram program(catalog.Path());
        program.ShowMain();
        const std::string port = answers ? "SIM" : "ttyOSTRA-NONE";
        program.Main().Type(M::PortBox, port);
        bool portHeldDuringBox = false;
        program.Toolkit.OnMessage = [&](const SeenMessage&) {
            // Tries to open the port a second time while the box is up; a null Port means that it
            // was refused. The result is checked only in the round where the programmer answers,
            // since a port that does not exist cannot be opened anyway.
            portHeldDuringBox = program.Ports.Open(port).Port == nullptr;
        };
        program.Main().Click(M::CheckButton);

        ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
        const SeenMessage& box = program.Toolkit.Messages[0];
        EXPECT_EQ(box.Window, "MainForm");
        if (answers) {
            // The expected text comes from a query of the test's own, on a separate set of ports,
            // so that it does not touch those of the program under test.
            PortsByName otherPorts;
            EXPECT_EQ(box.Kind, forms::MessageKind::kInformation);
            EXPECT_EQ(box.Caption, "Information");
            EXPECT_EQ(box.Text, CheckProgrammer(otherPorts, "SIM").Text);
            // The box shows while the port is open; once it is closed, the port is free.
            EXPECT_TRUE(portHeldDuringBox);
            EXPECT_NE(program.Ports.Open(port).Port, nullptr);
        } else {
            EXPECT_EQ(box.Kind, forms::MessageKind::kError);
            EXPECT_EQ(box.Text, ErrorText(kPortNotAvailable));
        }
        EXPECT_EQ(program.Program.ProgForm().Parameters.PortName, port);
        EXPECT_FALSE(program.Prog().Visible());
    }
}

TEST(ProgFormTest, closing_the_dialog_waits_for_the_end_of_the_run) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    bool asked = false;
    int showings = 0;
    program.PickItem(8);
    program.Main().Type(M::PortBox, "SIM");
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top != &program.Prog()) {
            return;
        }
        ++showings;
        // The close box is pressed once, in the middle of the write, and the dialog must still be
        // there right after. The hook never clicks "Close", so only this early request can close
        // the dialog after the run.
        if (!asked && program.Prog()[P::StatusLabel].Text.starts_with("Programming/Verifying")) {
            asked = true;
            program.Prog().PressCloseBox();
            EXPECT_TRUE(program.Prog().Visible());
        }
    };
    program.Main().Click(M::ButtonUpdate);
    EXPECT_TRUE(asked);
    EXPECT_GT(showings, 0);
    // The dialog closed by itself once the run had ended; the log tells how it ended.
    EXPECT_FALSE(program.Prog().Visible());
    // A finished log shows that the close box, unlike the "Abort" button, lets the run go through
    // to its end. The controls can still be read after the dialog is hidden.
    EXPECT_EQ(program.Prog()[P::Memo].Lines.back(), "done without any problem.");
    EXPECT_EQ(program.Prog()[P::CloseButton].Text, "Close");
}

TEST(ProgFormTest, the_start_timer_waits_200_ms_and_starts_one_run_per_showing) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    int starts = 0;
    program.PickItem(8);
    program.Main().Type(M::PortBox, "SIM");
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top != &program.Prog()) {
            return;
        }
        // The timer is seen running only between the showing and the start of the run. A timer
        // that kept going or was started again would be counted at a later chance too and raise
        // starts above 1.
        if (program.Prog()[P::StartTimer].TimerRunning) {
            ++starts;
            EXPECT_EQ(program.Prog().Table()[P::StartTimer].IntervalMs, 200);
        }
        if (program.Prog()[P::CloseButton].Text == "Close") {
            program.Prog().Click(P::CloseButton);
        }
    };
    program.Main().Click(M::ButtonUpdate);
    EXPECT_EQ(starts, 1);
    const std::vector<std::string>& log = program.Prog()[P::Memo].Lines;
    // Each run opens the port with this line, so finding it once means that no second run has
    // added to the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), "opening serial port SIM"), 1);
}

}  // namespace
}  // namespace ostra::formstest
