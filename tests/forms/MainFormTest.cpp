// The main window's behaviour: the tree, the info panel, the version code, the port it
// remembers and the buttons, with a fake window.
#include <gtest/gtest.h>

#include <ostream>

#include "FormsTestSupport.h"

namespace ostra::formstest {
namespace {

using C = forms::MainFormControls;

// The group and item texts of the tree, one "Group: item, item" line per group.
std::vector<std::string> TreeLines(const FakeControl& tree) {
    std::vector<std::string> lines;
    for (const forms::TreeGroupText& group : tree.Tree) {
        std::string line = group.Text + ":";
        for (std::size_t i = 0; i < group.Items.size(); ++i) {
            // The blank after the colon comes with the first item and the comma with each later
            // one, so a group Boards holding A and B gives "Boards: A, B", and a group without
            // items just "Boards:".
            line += (i == 0 ? " " : ", ") + group.Items[i];
        }
        lines.push_back(line);
    }
    return lines;
}

// The cases are filled by position, so the order of the fields must match the braces in the
// instantiation below. googletest finds PrintTo through the type of its argument and then names a
// failing case by its Name instead of dumping its bytes.
struct TreeCase {
    const char* Name;
    friend void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.Name; }
    // Chooses the folder that is copied: the demo when true, the worked example when false.
    bool Demo;
    // Handed to ShowMain as its second argument; in both catalogs it brings one more group, which
    // holds the test adapter.
    bool Production;
    std::vector<std::string> Tree;
};

class TreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(TreeTest, lists_the_catalog_as_groups_of_items) {
    const TreeCase& c = GetParam();
    const CatalogCopy catalog(c.Demo ? DemoFolder() : WorkedExampleFolder());
    TestProgram program(catalog.Path());
    program.ShowMain("YES", c.Production);
    // The vectors are compared whole, so a group too many, a missing one or a changed order of
    // groups or items fails the case.
    EXPECT_EQ(TreeLines(program.Main()[C::TreeView]), c.Tree);
    EXPECT_EQ(program.Main().Caption(), "BRELO Ostra");
    // Item nodes carry their number, group nodes nothing.
    const catalog::ItemTree& tree = program.Program.MainForm().Tree();
    EXPECT_FALSE(forms::NodeData(tree, forms::TreeNode{0, std::nullopt}));
    // The first item of the first group is number 1 in both catalogs, which is why one expectation
    // serves all four cases. A catalog whose first group began with another item would need its
    // own number here.
    EXPECT_EQ(forms::NodeData(tree, forms::TreeNode{0, 0})->ItemNumber, 1);
}

// The groups stand in alphabetical order, but the items inside them do not: "Power supply monitor"
// comes before "Display board". The item whose firmware file is missing stands under "File Not
// Found", and that group is sorted in among the others.
const std::vector<std::string> kDemoTree = {
    "Amplifiers: KD-7 amplifier main board, KD-7 front panel, KD-7 front panel (ATmega32)",
    "Boards: Power supply monitor, Display board, Power supply monitor (ATmega88)",
    "File Not Found: RT-2 remote receiver",
    "Tuners: RT-2 tuner board, RT-2 tuner board (ATmega128)",
};

// In production mode the demo's extra group lands between "File Not Found" and "Tuners", so the
// expected list is put together from the pieces of kDemoTree around it. The lambda turns Name into
// a part of the test's name, which googletest accepts only if it is unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Catalogs, TreeTest,
    testing::Values(TreeCase{"demo", true, false, kDemoTree},
                    TreeCase{"demo_in_production_mode",
                             true,
                             true,
                             {kDemoTree[0], kDemoTree[1], kDemoTree[2], "Production: Test adapter",
                              kDemoTree[3]}},
                    TreeCase{"worked_example",
                             false,
                             false,
                             {"Amplifiers: Amplifier main board", "Boards: Display board",
                              "File Not Found: Tuner board"}},
                    TreeCase{"worked_example_in_production_mode",
                             false,
                             true,
                             {"Amplifiers: Amplifier main board", "Boards: Display board",
                              "File Not Found: Tuner board", "production: Test adapter"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The picks build on each other: each one has to replace what the one before left in the panel.
// Changing their order changes what is proved, for example that the text "No Image available" goes
// away again when an item with a picture follows item 4.
TEST(MainFormTest, the_info_panel_follows_the_selection) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain("yes");
    FakeWindow& main = program.Main();

    // An item with picture, bootloader version and homepage.
    program.PickItem(1);
    EXPECT_TRUE(main[C::Image].Visible);
    // Both paths are normalised as text first, so a different spelling of the same path, such as
    // one with a "./" in it, does not count as a difference.
    EXPECT_EQ(std::filesystem::path(main[C::Image].Picture).lexically_normal(),
              (catalog.Folder() / "Images" / "kd7_main.png").lexically_normal());
    EXPECT_EQ(main[C::ImagePanel].Text, "");
    EXPECT_EQ(InfoLines(program),
              (std::vector<std::string>{
                  "Application Version: K71-V 2.4.1 (2024-05-14), Bootloader Version: K71*V "
                  "1.2 boot",
                  "Main controller of the KD-7 amplifier.",
                  "Controls the power stages, the protection relays and the front panel bus.",
                  "The update keeps the calibration stored in the EEPROM."}));
    EXPECT_TRUE(main[C::ButtonHomepage].Enabled);

    // A missing firmware file and no picture.
    program.PickItem(4);
    EXPECT_FALSE(main[C::Image].Visible);
    EXPECT_EQ(main[C::ImagePanel].Text, "No Image available");
    // The label stays in the first line even when there is no file to read a version from; only
    // the part after it is empty.
    EXPECT_EQ(InfoLines(program).at(0), "Application Version: ");
    EXPECT_FALSE(main[C::ButtonHomepage].Enabled);

    // A JPEG picture clears the text again; a binary firmware file gives its version.
    program.PickItem(3);
    EXPECT_TRUE(main[C::Image].Visible);
    EXPECT_EQ(main[C::ImagePanel].Text, "");
    EXPECT_EQ(InfoLines(program).at(0), "Application Version: RT2-V 3.0.2");
    program.PickItem(2);
    EXPECT_EQ(InfoLines(program).at(0), "Application Version: K7P-V 1.08");
    // Item 3 is picked again to make it the last item before the group. Its homepage ends in rt2,
    // so the address opened below shows that the button kept this item's page and not that of item
    // 1.
    program.PickItem(3);

    // A group: picture and texts go, the homepage of the last item stays.
    program.Pick(forms::TreeNode{0, std::nullopt});
    EXPECT_FALSE(main[C::Image].Visible);
    EXPECT_TRUE(InfoLines(program).empty());
    EXPECT_TRUE(main[C::ButtonHomepage].Enabled);
    main.Click(C::ButtonHomepage);
    EXPECT_EQ(program.Toolkit.OpenedAddresses,
              std::vector<std::string>{"https://www.example.com/brelo/rt2"});
    // Checked at the very end, so it covers all the picks above: neither the missing firmware file
    // nor the missing picture may raise a box.
    EXPECT_TRUE(program.Toolkit.Messages.empty());
}

TEST(MainFormTest, a_picture_that_cannot_be_loaded_shows_no_image_available) {
    const CatalogCopy catalog(DemoFolder());
    // The file stays in its place and only its content is spoilt, so looking whether the file
    // exists is not enough to pass. It is written before the program shows its window and reads
    // the picture.
    test::WriteFileText(catalog.Folder() / "Images" / "kd7_main.png", "not a picture");
    TestProgram program(catalog.Path());
    program.ShowMain();
    program.PickItem(1);
    EXPECT_FALSE(program.Main()[C::Image].Visible);
    EXPECT_EQ(program.Main()[C::ImagePanel].Text, "No Image available");
    // The version line must survive the failed picture: the two parts of the panel do not depend
    // on each other.
    EXPECT_NE(InfoLines(program).at(0).find("K71-V 2.4.1"), std::string::npos);
}

TEST(MainFormTest, the_selection_is_shown_only_after_it_has_rested) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    FakeWindow& main = program.Main();
    // PickNode only moves the selection. PickItem, used by the other tests, also brings the info
    // panel up to date, which would hide the delay that is tested here.
    main.PickNode(C::TreeView, *program.ItemNode(1));
    main.PickNode(C::TreeView, *program.ItemNode(2));
    EXPECT_TRUE(InfoLines(program).empty());
    EXPECT_TRUE(main[C::ChangeDelay].TimerRunning);
    EXPECT_EQ(main.Table()[C::ChangeDelay].IntervalMs, 50);
    // One showing, of the last node.
    EXPECT_TRUE(program.Toolkit.FireTimer());
    // The second call has nothing left to fire: two quick picks lead to one showing, and the timer
    // does not run on after it.
    EXPECT_FALSE(program.Toolkit.FireTimer());
    EXPECT_EQ(InfoLines(program).at(0), "Application Version: K7P-V 1.08");
}

TEST(MainFormTest, support_says_so_when_no_browser_can_be_started) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    program.PickItem(1);
    program.Toolkit.BrowserStarts = false;
    program.Main().Click(C::ButtonHomepage);
    // ASSERT and not EXPECT, because the lines below read the first message and would reach into
    // an empty vector if there were none.
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kError);
    EXPECT_EQ(program.Toolkit.Messages[0].Text,
              "No web browser could be started to open https://www.example.com/brelo/kd7-main.");
}

// Value is written into the catalog as it stands, and Opened is the address the browser must then
// be given.
struct HomepageCase {
    const char* Value;
    friend void PrintTo(const HomepageCase& c, std::ostream* out) { *out << c.Value; }
    // Empty: nothing is opened and the user is told.
    const char* Opened;
};

class HomepageTest : public ::testing::TestWithParam<HomepageCase> {};

TEST_P(HomepageTest, support_opens_only_web_addresses) {
    const CatalogCopy catalog(DemoFolder());
    std::string text = test::ReadFileText(catalog.Path());
    const std::string designed = "Homepage=https://www.example.com/brelo/kd7-main";
    // The demo catalog must hold the line exactly as designed. If it did not, find would return
    // npos and replace would throw std::out_of_range, so the test fails instead of running on an
    // unchanged catalog.
    text.replace(text.find(designed), designed.size(), std::string("Homepage=") + GetParam().Value);
    // Written back before the program is created, so that the program reads the changed homepage
    // and not the designed one.
    test::WriteFileText(catalog.Path(), text);
    TestProgram program(catalog.Path());
    program.ShowMain();
    program.PickItem(1);
    program.Main().Click(C::ButtonHomepage);
    if (*GetParam().Opened != '\0') {
        EXPECT_EQ(program.Toolkit.OpenedAddresses, std::vector<std::string>{GetParam().Opened});
        EXPECT_TRUE(program.Toolkit.Messages.empty());
        return;
    }
    EXPECT_TRUE(program.Toolkit.OpenedAddresses.empty());
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kError);
    // The box must quote the refused value as the catalog has it, so the search is for the raw
    // text and not for a completed address.
    EXPECT_NE(program.Toolkit.Messages[0].Text.find(GetParam().Value), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HomepageTest,
    ::testing::Values(HomepageCase{"HTTPS://www.example.com/a", "HTTPS://www.example.com/a"},
                      HomepageCase{"http://example.com", "http://example.com"},
                      HomepageCase{"www.example.com/brelo", "http://www.example.com/brelo"},
                      HomepageCase{"C:\\Windows\\System32\\calc.exe", ""},
                      HomepageCase{"file:///etc/passwd", ""},
                      HomepageCase{"javascript:alert(1)", ""},
                      HomepageCase{"www.example.com\\..\\evil.exe", ""},
                      HomepageCase{"https://", ""}));

// Name is kept apart from Word because the empty word and the one with a blank at its end cannot
// serve as test names.
struct LanguageCase {
    const char* Name;
    friend void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.Name; }
    const char* Word;
    const char* Line;
};

class LanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, the_language_of_the_info_lines_follows_the_word) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain(GetParam().Word);
    program.PickItem(3);
    const std::vector<std::string> lines = InfoLines(program);
    // Item 3 has the version line and two lines of description. Index 1 is the first line of the
    // description, the first place where the language can be seen.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], GetParam().Line);
}

// Only "YES", in capitals or small letters, gives English. Everything else tried here gives
// German, including the empty word and "YES " with a blank, so the word is compared without being
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Words, LanguageTest,
    testing::Values(LanguageCase{"YES", "YES", "Receiver board of the RT-2 tuner."},
                    LanguageCase{"yes", "yes", "Receiver board of the RT-2 tuner."},
                    LanguageCase{"JA", "JA", "Empfangsplatine des RT-2 Tuners."},
                    LanguageCase{"empty", "", "Empfangsplatine des RT-2 Tuners."},
                    LanguageCase{"YES_with_a_blank", "YES ", "Empfangsplatine des RT-2 Tuners."}),
    [](const auto& info) { return std::string(info.param.Name); });

struct CodeCase {
    const char* Name;
    friend void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.Name; }
    // What the command line brings; an empty text stands for a start without a code.
    const char* Code;
    int Item;  // 0: nothing selected
};

class VersionCodeTest : public testing::TestWithParam<CodeCase> {};

TEST_P(VersionCodeTest, a_version_code_on_the_command_line_selects_its_item) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path(), GetParam().Code);
    program.ShowMain();
    EXPECT_EQ(program.SelectedItem(), GetParam().Item);
    if (GetParam().Item != 0) {
        // Selecting a node only starts the delay, so the timers have to be fired before the info
        // lines can be read.
        program.Toolkit.FireTimers();
        // rfind with position 0 looks at the beginning of the text alone, so a result of 0 means
        // that the line starts with the label.
        EXPECT_EQ(InfoLines(program).at(0).rfind("Application Version: ", 0), 0u);
    }
    // The tree has the focus whether an item was selected or not.
    EXPECT_EQ(program.Main().Focused(), C::TreeView);
}

// "K71xV" finds item 1 although its firmware text reads K71-V, because the fourth character may be
// anything. The other characters must agree, in the same case, and four characters are too few.
// Item 4 is found although its firmware file is missing, so the match cannot come from that file's
// content.
INSTANTIATE_TEST_SUITE_P(Codes, VersionCodeTest,
                         testing::Values(CodeCase{"fourth_character_free", "K71xV", 1},
                                         CodeCase{"exact_pattern", "RT2-V", 3},
                                         CodeCase{"item_with_a_missing_file", "RT2+R", 4},
                                         CodeCase{"four_characters", "K71x", 0},
                                         CodeCase{"case_matters", "k71xV", 0},
                                         CodeCase{"none", "", 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MainFormTest, the_last_matching_item_in_tree_order_wins) {
    const CatalogCopy catalog(DemoFolder());
    // Both patterns fit "A51xV". Alpha comes before Zeta in the tree, so item 1 is last there
    // although the catalog lists it first; taking the first match in the tree, or the last one in
    // the catalog, would give 2. Both items name a firmware file that exists, which keeps them in
    // their own groups and out of "File Not Found".
    catalog.WriteCatalog(
        "[ITEM_1]\nNAME=First\nGROUP=Zeta\nVersion=A51+V\nFirmware=kd7_main.hex\n"
        "[ITEM_2]\nNAME=Second\nGROUP=Alpha\nVersion=A51-V\nFirmware=kd7_main.hex\n");
    TestProgram program(catalog.Path(), "A51xV");
    program.ShowMain();
    EXPECT_EQ(program.SelectedItem(), 1);
}

TEST(MainFormTest, a_code_that_arrives_before_the_window_is_shown_takes_no_focus) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    // The focus is put on another control as a marker, and ShowMain is left out on purpose: had
    // the selection moved the focus to the tree, the check at the end would see it.
    program.Main().Focus(C::ExitButton);
    program.Program.MainForm().SelectItemByVersion("K71xV");
    EXPECT_EQ(program.Main().Focused(), C::ExitButton);
}

TEST(MainFormTest, a_version_code_from_another_program_selects_and_shows_its_item) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    program.ShowMain();
    program.Program.MainForm().VersionCodeReceived("RT2-V");
    // The selection changes at once, while the info panel follows only when the timers fire.
    EXPECT_EQ(program.SelectedItem(), 3);
    program.Toolkit.FireTimers();
    EXPECT_EQ(InfoLines(program).at(0).rfind("Application Version: ", 0), 0u);
    EXPECT_TRUE(program.Toolkit.Messages.empty());
}

TEST(MainFormTest,
     the_note_of_another_catalog_goes_to_the_foot_where_the_caption_finds_the_program) {
    const CatalogCopy catalog(DemoFolder());
    for (const bool captionFindsProgram : {false, true}) {
        TestProgram program(catalog.Path());
        // Both settings are made before ShowMain, so that they are in place when the caption and
        // the foot note are looked at.
        program.Environment.CatalogNote = "catalog /elsewhere/ostra.INI";
        program.Environment.CaptionFindsProgram = captionFindsProgram;
        program.ShowMain();
        // The note appears in exactly one of the two places. Where the program is found by its
        // caption, the caption has to stay "BRELO Ostra" to the letter, and the foot takes the
        // note.
        EXPECT_EQ(program.Main().Caption(),
                  captionFindsProgram ? "BRELO Ostra"
                                      : "BRELO Ostra \u2014 catalog /elsewhere/ostra.INI");
        EXPECT_EQ(program.Main().FootNote(),
                  captionFindsProgram ? "Showing the catalog /elsewhere/ostra.INI" : "");
    }
}

TEST(MainFormTest, the_front_window_is_the_one_the_user_works_in) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    EXPECT_EQ(program.Program.FrontWindow(), nullptr);
    program.Program.Start();
    // Start brings up the warning first, so that window is in front before the main window has
    // been shown.
    EXPECT_EQ(program.Program.FrontWindow(), &program.Warning());
    program.Warning().Hide();
    program.ShowMain();
    EXPECT_EQ(program.Program.FrontWindow(), &program.Main());
    program.Prog().Show();
    // The main window is still visible here; the programming dialog goes before it while both are
    // showing.
    EXPECT_EQ(program.Program.FrontWindow(), &program.Prog());
    program.Prog().Hide();
    program.Main().Hide();
    EXPECT_EQ(program.Program.FrontWindow(), nullptr);
}

TEST(MainFormTest, exit_and_the_close_box_store_the_port_and_end_the_program) {
    const CatalogCopy catalog(DemoFolder());
    // Each way of leaving gets a program of its own, because the count of ends and the remembered
    // port must start from nothing.
    for (const bool closeBox : {false, true}) {
        TestProgram program(catalog.Path());
        program.ShowMain();
        program.Main().Type(C::PortBox, "ttyusb0");
        if (closeBox) {
            program.Main().PressCloseBox();
        } else {
            program.Main().Click(C::ExitButton);
        }
        EXPECT_FALSE(program.Main().Visible());
        EXPECT_EQ(program.Remembered.Value, "ttyusb0");
        // Exactly one end: hiding the window and ending the program must not trigger each other a
        // second time.
        EXPECT_EQ(program.Toolkit.ApplicationEnds, 1);
    }
}

TEST(MainFormTest, update_does_nothing_without_a_selected_item) {
    const CatalogCopy catalog(DemoFolder());
    // Two ways to have no item: nothing selected at all, and a group node selected, which carries
    // no item number.
    for (const bool selectGroup : {false, true}) {
        TestProgram program(catalog.Path());
        program.ShowMain();
        if (selectGroup) {
            program.Pick(forms::TreeNode{0, std::nullopt});
        }
        // A port that works is typed in, so the missing item is the only thing that can hold the
        // update back.
        program.Main().Type(C::PortBox, "SIM");
        program.Main().Click(C::ButtonUpdate);
        EXPECT_FALSE(program.Prog().Visible());
        EXPECT_TRUE(program.Toolkit.Messages.empty());
        // The preparation would have handed the port over first.
        EXPECT_EQ(program.Program.ProgForm().Parameters.PortName, "");
        EXPECT_TRUE(program.Main()[C::ButtonUpdate].Enabled);
    }
}

TEST(MainFormTest, a_missing_catalog_gives_an_empty_window) {
    // Made without a source folder, so there is no catalog at the path the program is given.
    const CatalogCopy emptyFolder;
    TestProgram program(emptyFolder.Path());
    program.ShowMain();
    EXPECT_TRUE(program.Main()[C::TreeView].Tree.empty());
    EXPECT_TRUE(InfoLines(program).empty());
    EXPECT_FALSE(program.Main()[C::ButtonHomepage].Enabled);
    // With an empty tree nothing can be selected, and both buttons must cope with that without
    // opening the programming dialog.
    program.Main().Click(C::ButtonUpdate);
    program.Main().Click(C::InstalledButton);
    EXPECT_FALSE(program.Prog().Visible());
}

}  // namespace
}  // namespace ostra::formstest
