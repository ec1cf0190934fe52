// The confirmation dialog: the word, its language, the picture's gesture and the safety text.
#include <gtest/gtest.h>

#include <ostream>

#include "FormsTestSupport.h"
#include "forms/ProgramVersion.h"

namespace ostra::formstest {
namespace {

using W = forms::WarningFormControls;
using M = forms::MainFormControls;

// What the main window showed while it was open over the hidden confirmation dialog.
struct MainWindowVisit {
    // Also keeps the visit to a single run, as later calls return once it is set.
    bool Seen = false;
    // Starts as true so that a visit that never took place cannot pass for one that found the
    // dialog hidden.
    bool ConfirmationVisible = true;
    bool ProductionMode = false;
    std::vector<forms::TreeGroupText> Tree;
    std::string FirstInfoLine;
};

// Looks at the main window once it is up: selects the demo's first board, lets it be shown,
// then closes the window.
void VisitMainWindow(TestProgram& program, MainWindowVisit& visit) {
    // The callback must be in place before the word or the gesture is entered, because the main
    // window opens and closes again within that one call. It holds references to the program and
    // the visit, so both must outlive its last run.
    program.Toolkit.User = [&program, &visit](FakeWindow* top) {
        // Lets calls for other windows pass, such as those for the confirmation dialog.
        if (top != &program.Main() || visit.Seen) {
            return;
        }
        visit.Seen = true;
        // Visibility, mode and tree are read before the selection below, so they show the main
        // window as it opened.
        visit.ConfirmationVisible = program.Warning().Visible();
        visit.ProductionMode = program.Program.MainForm().ProductionMode;
        visit.Tree = program.Main()[M::TreeView].Tree;
        program.Program.MainForm().SelectItemByVersion("K71+V");
        // The info lines are read only after the timers have fired, since the selected board's
        // texts may not be there before.
        program.Toolkit.FireTimers();
        // Takes the second line, the one that differs by language. With too few lines, at() throws
        // instead of reading past the end.
        visit.FirstInfoLine = InfoLines(program).at(1);
        program.Main().PressCloseBox();
    };
}

// Compares the group's whole text, so a longer title that merely contains the word does not count.
bool ListsProduction(const std::vector<forms::TreeGroupText>& tree) {
    for (const forms::TreeGroupText& group : tree) {
        if (group.Text == "Production") {
            return true;
        }
    }
    return false;
}

struct WordCase {
    const char* Name;
    friend void PrintTo(const WordCase& c, std::ostream* out) { *out << c.Name; }
    const char* Word;
    bool PressEnter;
    bool Opens;
    // The info line that proves the language. It is compared only when the main window opens, so
    // the refused words leave it empty.
    const char* FirstInfoLine;
};

class WordTest : public testing::TestWithParam<WordCase> {};

// The visit is prepared after Start and before any typing. By the time the press or click returns,
// the main window has come and gone, so the checks below work on what the visit recorded.
TEST_P(WordTest, the_typed_word_decides_whether_the_main_window_opens_and_in_which_language) {
    const WordCase& c = GetParam();
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.Program.Start();
    // The edit has the focus from the start, so the word can be typed without a click first.
    EXPECT_EQ(program.Warning().Focused(), W::Edit);

    MainWindowVisit visit;
    VisitMainWindow(program, visit);
    program.Warning().Type(W::Edit, c.Word);
    if (c.PressEnter) {
        program.Warning().PressEnter();
    } else {
        program.Warning().Click(W::BtnOk);
    }

    EXPECT_EQ(visit.Seen, c.Opens);
    // In every case the confirmation dialog is closed last, which ends the program.
    EXPECT_FALSE(program.Warning().Visible());
    EXPECT_GE(program.Toolkit.ApplicationEnds, 1);
    if (c.Opens) {
        EXPECT_FALSE(visit.ConfirmationVisible);
        EXPECT_FALSE(visit.ProductionMode);
        EXPECT_FALSE(ListsProduction(visit.Tree));
        EXPECT_EQ(visit.FirstInfoLine, c.FirstInfoLine);
        // The main window's closing ended the program, then the dialog's.
        EXPECT_EQ(program.Toolkit.ApplicationEnds, 2);
    } else {
        // A refused word closes the dialog without opening the main window, so the program's end
        // is asked for once instead of twice.
        EXPECT_EQ(program.Toolkit.ApplicationEnds, 1);
    }
}

// Both texts must match the demo catalog's entry for "K71+V", the version that the visit selects.
constexpr const char* kEnglish = "Main controller of the KD-7 amplifier.";
constexpr const char* kGerman = "Hauptcontroller des KD-7 Verstaerkers.";

// Upper and lower case may be mixed at will, and "yes" leads to English while "ja" leads to
// German. Nothing is trimmed: " yes" and "yes " are refused just like "Y" or an empty edit. Enter
// and the OK button are spread over both outcomes, so each is tried with accepted and with refused
// words.
INSTANTIATE_TEST_SUITE_P(Words, WordTest,
                         testing::Values(WordCase{"YES_by_OK", "YES", false, true, kEnglish},
                                         WordCase{"yes_by_Enter", "yes", true, true, kEnglish},
                                         WordCase{"Yes", "Yes", false, true, kEnglish},
                                         WordCase{"ja", "ja", true, true, kGerman},
                                         WordCase{"JA", "JA", false, true, kGerman},
                                         WordCase{"jA", "jA", false, true, kGerman},
                                         WordCase{"leading_space", " yes", false, false, ""},
                                         WordCase{"trailing_space", "yes ", true, false, ""},
                                         WordCase{"Y_alone", "Y", false, false, ""},
                                         WordCase{"empty", "", true, false, ""},
                                         WordCase{"no", "no", false, false, ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct GestureCase {
    const char* Name;
    friend void PrintTo(const GestureCase& c, std::ostream* out) { *out << c.Name; }
    std::optional<forms::Modifiers> EarlierPress;  // a separate press before the double-click
    // The keys held at the first press of the double-click, the press that decides on production
    // mode.
    forms::Modifiers FirstPress;
    forms::Modifiers SecondPress;
    bool Production;
};

class GestureTest : public testing::TestWithParam<GestureCase> {};

// No word is typed, so the gesture alone must open the main window. A double-click reaches the
// dialog as a plain press followed by the double-click event, each with its own keys, and the test
// sends them in that order.
TEST_P(GestureTest, the_picture_gesture_opens_the_main_window_without_the_word) {
    const GestureCase& c = GetParam();
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.Program.Start();
    FakeWindow& warning = program.Warning();
    if (c.EarlierPress) {
        // A press of its own ahead of the double-click. Its keys must not linger: in the last row
        // both keys are held here but not at the two presses that follow, and production mode
        // stays off.
        warning.PressMouse(W::Image, *c.EarlierPress);
    }
    MainWindowVisit visit;
    VisitMainWindow(program, visit);
    warning.PressMouse(W::Image, c.FirstPress);
    warning.DoubleClick(W::Image, c.SecondPress);

    EXPECT_TRUE(visit.Seen);
    EXPECT_FALSE(visit.ConfirmationVisible);
    EXPECT_EQ(visit.ProductionMode, c.Production);
    // The mode must show in the tree as well as in the flag: the "Production" group is listed
    // exactly when the mode is on.
    EXPECT_EQ(ListsProduction(visit.Tree), c.Production);
    // The edit is empty, so the texts are the German ones.
    EXPECT_EQ(visit.FirstInfoLine, kGerman);
    // The dialog was hidden, not closed: only the main window's closing ended the program.
    EXPECT_EQ(program.Toolkit.ApplicationEnds, 1);
}

constexpr forms::Modifiers kKeys = forms::kControlKey | forms::kShiftKey;

// Both keys must be down at the first press. Control alone is not enough, the pair at the second
// press comes too late, and Alt held in addition does no harm.
INSTANTIATE_TEST_SUITE_P(
    Presses, GestureTest,
    testing::Values(GestureCase{"plain_double_click", std::nullopt, 0, 0, false},
                    GestureCase{"keys_at_both_presses", std::nullopt, kKeys, kKeys, true},
                    GestureCase{"keys_at_the_first_press_only", std::nullopt, kKeys, 0, true},
                    GestureCase{"further_keys_do_not_matter", std::nullopt, kKeys | forms::kAltKey,
                                0, true},
                    GestureCase{"keys_at_the_second_press_only", std::nullopt, 0, kKeys, false},
                    GestureCase{"one_key_of_the_pair", std::nullopt, forms::kControlKey,
                                forms::kControlKey, false},
                    GestureCase{"keys_at_an_earlier_separate_press", kKeys, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unlike the gesture, which hides the dialog, the close box really closes it, and the main window
// is never shown on the way.
TEST(WarningFormTest, closing_the_dialog_ends_the_program) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.Program.Start();
    program.Warning().PressCloseBox();
    EXPECT_FALSE(program.Warning().Visible());
    EXPECT_FALSE(program.Main().Visible());
    EXPECT_EQ(program.Toolkit.ApplicationEnds, 1);
}

// The section holds Info_1, Info_3, Info_4 and Info_100. The missing Info_2 neither ends the scan
// nor leaves a gap, the empty Info_4 still yields an empty line, and Info_100 lies outside the
// numbers scanned. The Info_2 of ITEM_1 must not fill the gap, as it belongs to another section.
TEST(WarningFormTest, shows_the_safety_lines_of_the_version_section_only) {
    const CatalogCopy catalog;
    catalog.WriteCatalog(
        "[ITEM_1]\nInfo_2=not a safety line\n"
        "[VERSION]\nInfo_1=Switch the device off.\nInfo_3=Do not disconnect anything.\n"
        "Info_100=beyond the scan\nInfo_4=\n");
    TestProgram program(catalog.Path());
    program.Program.Start();
    EXPECT_EQ(
        program.Warning()[W::Memo].Lines,
        (std::vector<std::string>{"Switch the device off.", "Do not disconnect anything.", ""}));
}

TEST(WarningFormTest, without_a_catalog_the_safety_text_is_empty_and_the_word_still_works) {
    const CatalogCopy emptyFolder;
    TestProgram program(emptyFolder.Path());
    program.Program.Start();
    EXPECT_TRUE(program.Warning()[W::Memo].Lines.empty());
    bool opened = false;
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top == &program.Main()) {
            // Becomes true only if the main window came up and its tree was empty, so the single
            // check at the end covers both.
            opened = program.Main()[M::TreeView].Tree.empty();
            program.Main().PressCloseBox();
        }
    };
    program.Warning().Type(W::Edit, "JA");
    program.Warning().PressEnter();
    EXPECT_TRUE(opened);
}

TEST(WarningFormTest, the_caption_carries_the_programs_four_part_version) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    // Before Start the dialog carries the caption that is also used when no version is known.
    EXPECT_EQ(program.Warning().Caption(), "BRELO KD Firmware Programmer");
    program.Program.Start();
    EXPECT_EQ(program.Warning().Caption(), forms::ConfirmationCaption(forms::OwnFileVersion()));
    // rfind with position 0 tests for a prefix. It also fails if the test program has no file
    // version of its own, since the caption would then be the one without a number.
    EXPECT_EQ(program.Warning().Caption().rfind("Brelo Ostra Version ", 0), 0u);
}

struct CaptionCase {
    const char* Name;
    friend void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.Name; }
    std::optional<forms::FileVersion> Version;
    const char* Caption;
};

class CaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, the_caption_form) {
    EXPECT_EQ(forms::ConfirmationCaption(GetParam().Version), GetParam().Caption);
}

// The first three parts are joined by dots and the fourth follows a "B", so 2, 1, 0, 7 gives
// "2.1.0 B7". 65535 is the largest value a 16-bit part can hold and must appear in full.
INSTANTIATE_TEST_SUITE_P(
    Versions, CaptionTest,
    testing::Values(CaptionCase{"two_one_zero_seven", forms::FileVersion{2, 1, 0, 7},
                                "Brelo Ostra Version 2.1.0 B7"},
                    CaptionCase{"largest_parts", forms::FileVersion{65535, 0, 65535, 65535},
                                "Brelo Ostra Version 65535.0.65535 B65535"},
                    CaptionCase{"no_version", std::nullopt, "BRELO KD Firmware Programmer"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace ostra::formstest
