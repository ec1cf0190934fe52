// "Installed": the board's version read in the programming dialog, the result under the
// item's application version in the info panel.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <set>

#include "FormsTestSupport.h"
#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"

namespace ostra::formstest {
namespace {

using M = forms::MainFormControls;
using P = forms::ProgFormControls;

// Item 1's version as the info panel words it, the application's text first and the bootloader's
// after it.
const std::string kItem1Version = "K71-V 2.4.1 (2024-05-14), Bootloader Version: K71*V 1.2 boot";

// Puts a demo firmware file into the simulated chip's flash, as a run would leave it.
void FlashWith(TestProgram& program, const std::string& firmware) {
    auto image = std::make_unique<TRavaRava>();
    image->LoadFlashFile((DemoFolder() / "Firmware" / firmware).string());
    std::vector<uint8_t>& flash = program.Simulator()->Target().Flash();
    // Overwrites the chip's flash from end to end, so nothing of an earlier firmware stays behind
    // for a reading to find. The image must hold at least as many bytes as the flash.
    std::copy_n(image->FlashImage().begin(), flash.size(), flash.begin());
}

// What one press of "Installed" led to.
struct InstalledOutcome {
    // The defaults describe a press that brought up no dialog. DialogStayedOpen turns true only
    // when a pass finds the button reading "Close".
    bool DialogShown = false;
    std::string Caption;
    std::set<std::string> Statuses;  // every status line the dialog showed
    bool DialogStayedOpen = false;
    std::string FinalStatus;
    bool CloseIsDefault = false;
};

// Presses "Installed" for an item (0: the one selected) and closes a dialog that stays open,
// with a click or with Enter.
InstalledOutcome PressInstalled(TestProgram& program, int item, const std::string& port = "SIM",
                                const std::function<void(FakeWindow&)>& whileReading = {},
                                bool closeWithEnter = false) {
    FakeWindow& dialog = program.Prog();
    // With 0 nothing is picked and no timer is fired here, so a selection still waiting for its
    // change delay is still waiting when the button is pressed.
    if (item != 0) {
        program.PickItem(item);
    }
    program.Main().Type(M::PortBox, port);
    InstalledOutcome outcome;
    // Set before the click, because the dialog's modal loop runs inside that click and calls this
    // at each of its passes.
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top != &dialog) {
            return;
        }
        outcome.DialogShown = true;
        outcome.Caption = dialog.Caption();
        // Sampled once a pass: a status replaced between two passes is not recorded, and one that
        // lasts several passes is kept once.
        outcome.Statuses.insert(dialog[P::StatusLabel].Text);
        // The button's text tells the two phases apart. Until it reads "Close" the reading is
        // still going on and the pass belongs to whileReading; after that the dialog waits for the
        // user.
        if (dialog[P::CloseButton].Text != "Close") {
            if (whileReading) {
                whileReading(dialog);
            }
            return;
        }
        // The final state is taken before the dialog is closed, so it is what the user had on
        // screen.
        outcome.DialogStayedOpen = true;
        outcome.FinalStatus = dialog[P::StatusLabel].Text;
        outcome.CloseIsDefault = dialog[P::CloseButton].Default;
        if (closeWithEnter) {
            dialog.PressEnter();
        } else {
            dialog.Click(P::CloseButton);
        }
    };
    program.Main().Click(M::InstalledButton);
    // The hook holds references to this function's locals and arguments, so it must be gone before
    // they are; a later event loop would otherwise call into dead objects.
    program.Toolkit.User = {};
    return outcome;
}

// Flash names the firmware file put on the chip, and Line is the memo line expected for it.
// PrintTo makes GoogleTest report a case by its name instead of its raw bytes.
struct ReadingCase {
    const char* Name;
    friend void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.Name; }
    const char* Flash;
    std::string Line;
};

class InstalledReadingTest : public testing::TestWithParam<ReadingCase> {};

// Each case reads the chip for item 1, so the flash contents alone decide the verdict.
TEST_P(InstalledReadingTest, the_installed_version_shows_under_the_application_version) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain("JA");
    FlashWith(program, GetParam().Flash);

    const InstalledOutcome outcome = PressInstalled(program, 1);
    EXPECT_TRUE(outcome.DialogShown);
    // It only reads: its dialog speaks of reading.
    EXPECT_EQ(outcome.Caption, "Reading...");
    // A reading that succeeds closes its dialog by itself: no pass ever saw a "Close" button to
    // press.
    EXPECT_FALSE(outcome.DialogStayedOpen);
    EXPECT_FALSE(program.Prog().Visible());
    // The fake window keeps its controls' contents after it is hidden, so the chip's name can
    // still be checked.
    EXPECT_EQ(program.Prog()[P::ChipLabel].Text, "ATmega644P");
    EXPECT_TRUE(outcome.Statuses.contains("Reading flash ok."));
    const std::vector<std::string> memo = InfoLines(program);
    // Stops the test here if lines are missing, since the indexing below does not check its
    // bounds.
    ASSERT_GE(memo.size(), 3u);
    EXPECT_EQ(memo[0], "Application Version: " + kItem1Version);
    EXPECT_EQ(memo[1], GetParam().Line);
    EXPECT_EQ(memo[2], "Hauptcontroller des KD-7 Verstaerkers.");
    EXPECT_TRUE(program.Main()[M::InstalledButton].Enabled);
    EXPECT_EQ(program.Program.ProgForm().Parameters.PortName, "SIM");
    // The keyboard is back on the button that started the reading.
    EXPECT_EQ(program.Main().Focused(), M::InstalledButton);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, InstalledReadingTest,
    testing::Values(
        ReadingCase{"the_items_own_firmware", "kd7_main.hex",
                    "Installed Version: K71-V 2.4.1 (2024-05-14) (up to date), Bootloader "
                    "Version: K71*V 1.2 boot"},
        // The verdict judges the application's version, so it stands right after it.
        ReadingCase{"the_items_previous_release", "kd7_main-2.3.0.hex",
                    "Installed Version: K71-V 2.3.0 (2023-11-02) (update available), Bootloader "
                    "Version: K71*V 1.2 boot"},
        ReadingCase{"another_boards_firmware", "rt2_tuner.hex",
                    "Installed Version: not recognised"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Follows the line through three changes: another item with the same chip, the same item with
// another chip, and a new selection without a reading.
TEST(InstalledButtonTest, a_second_reading_replaces_the_line_and_another_item_drops_it) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    FlashWith(program, "kd7_main.hex");
    PressInstalled(program, 1);
    EXPECT_EQ(InfoLines(program).at(1),
              "Installed Version: K71-V 2.4.1 (2024-05-14) (up to date), Bootloader Version: "
              "K71*V 1.2 boot");

    // The same chip seen from item 3: its text is not on the board.
    PressInstalled(program, 3);
    std::vector<std::string> memo = InfoLines(program);
    EXPECT_EQ(memo.at(0), "Application Version: RT2-V 3.0.2");
    EXPECT_EQ(memo.at(1), "Installed Version: not recognised");
    const auto readings = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Installed Version");
        });
    };
    EXPECT_EQ(readings(memo), 1);

    FlashWith(program, "rt2_tuner.hex");
    // Item 3 stays selected and only the chip has changed, so the verdict goes from not recognised
    // to up to date.
    PressInstalled(program, 0);
    memo = InfoLines(program);
    EXPECT_EQ(memo.at(1), "Installed Version: RT2-V 3.0.2 (up to date)");
    EXPECT_EQ(readings(memo), 1);

    program.PickItem(8);
    EXPECT_EQ(InfoLines(program).at(0), "Application Version: DSP-V 1.3.0");
    // A reading belongs to the item it was made for; picking item 8 leaves no result line at all.
    EXPECT_EQ(readings(InfoLines(program)), 0);
}

TEST(InstalledButtonTest, a_reading_right_after_a_selection_goes_under_that_items_version) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    FlashWith(program, "rt2_tuner.hex");
    // Picked, and "Installed" pressed before the change delay has passed.
    program.Main().PickNode(M::TreeView, *program.ItemNode(3));
    // Passing 0 matters: PickItem would fire the timers first and the delay would be over before
    // the press.
    PressInstalled(program, 0);
    const std::vector<std::string> memo = InfoLines(program);
    EXPECT_EQ(memo.at(0), "Application Version: RT2-V 3.0.2");
    EXPECT_EQ(memo.at(1), "Installed Version: RT2-V 3.0.2 (up to date)");
    // A delay still running could show the item again later, after the result has been put under
    // its version.
    EXPECT_FALSE(program.Main()[M::ChangeDelay].TimerRunning);
}

// Abort tells whether the test presses the dialog's button during the reading, and Code is the
// error the dialog must then end with.
struct FailureCase {
    const char* Name;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.Name; }
    const char* Port;
    bool Abort;
    int32_t Code;
};

class InstalledFailureTest : public testing::TestWithParam<FailureCase> {};

// Both cases must end alike: the dialog waits with the error's text, the memo keeps its lines and
// the main window is usable again.
TEST_P(InstalledFailureTest, a_link_error_stays_in_the_dialog_and_enter_closes_it) {
    const FailureCase& c = GetParam();
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    // A blank chip: the whole flash is read, which gives "Abort" its chance.
    program.PickItem(1);
    const std::vector<std::string> before = InfoLines(program);

    bool clicked = false;
    const InstalledOutcome outcome = PressInstalled(
        program, 0, c.Port,
        [&](FakeWindow& dialog) {
            // Waits for the flash status so that the abort falls into the reading itself and not
            // into the steps before it. The flag limits it to one click, as the status can match
            // on many passes.
            if (c.Abort && !clicked && dialog[P::StatusLabel].Text.starts_with("Reading flash")) {
                clicked = true;
                // While the reading runs, the button that later closes the dialog aborts it.
                dialog.Click(P::CloseButton);
            }
        },
        /*closeWithEnter=*/true);
    // Guards the abort case against a reading that ended before the click could happen, and the
    // other case against a click it should not make.
    EXPECT_EQ(clicked, c.Abort);
    EXPECT_TRUE(outcome.DialogStayedOpen);
    EXPECT_EQ(outcome.Caption, "Reading...");
    EXPECT_EQ(outcome.FinalStatus, ErrorText(c.Code));
    EXPECT_TRUE(outcome.CloseIsDefault);
    // Enter closed it.
    EXPECT_FALSE(program.Prog().Visible());
    EXPECT_EQ(program.Prog()[P::Memo].Lines.back(), "reading interrupted: " + ErrorText(c.Code));
    EXPECT_EQ(InfoLines(program), before);
    EXPECT_TRUE(program.Main()[M::InstalledButton].Enabled);
    EXPECT_EQ(program.Main().Focused(), M::InstalledButton);
    // A port still held by the aborted reading could not be opened again.
    EXPECT_NE(program.Ports.Open("SIM").Port, nullptr);  // released
}

// A port name the machine does not have fails at opening, while the simulator's port opens and the
// reading is cut short by the click.
INSTANTIATE_TEST_SUITE_P(Failures, InstalledFailureTest,
                         testing::Values(FailureCase{"no_such_port", "ttyOSTRA-NONE", false,
                                                     kPortNotAvailable},
                                         FailureCase{"abort_while_reading", "SIM", true, kAborted}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Both buttons use the same dialog object, so the caption left by the reading must be replaced
// when a run starts.
TEST(InstalledButtonTest, a_run_after_a_reading_speaks_of_programming_again) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    FlashWith(program, "kd7_main.hex");
    PressInstalled(program, 1);
    std::string caption;
    // Installed after PressInstalled, which clears the hook when it returns.
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top == &program.Prog()) {
            // Each pass overwrites the last, so the caption of the final pass is compared. It
            // stays empty if the dialog never comes up, which fails the test as well.
            caption = program.Prog().Caption();
            if (program.Prog()[P::CloseButton].Text == "Close") {
                program.Prog().Click(P::CloseButton);
            }
        }
    };
    program.Main().Type(M::PortBox, "SIM");
    program.Main().Click(M::ButtonUpdate);
    EXPECT_EQ(caption, "Programming...");
}

}  // namespace
}  // namespace ostra::formstest
