/*
 * Checks how catalog sections become a tree of groups and items, how the groups are ordered, and
 * how a version code finds its item in the tree. Most tree tests write a catalog, build the tree
 * with BuildItemTree and compare the flat lines that Listing makes of it, so group order and item
 * order are checked together. AddItemNode, SortGroups and FindItemByVersionCode are also tested
 * directly on trees made by hand, without a catalog on disk.
 */
#include "catalog/ItemTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <locale>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/CatalogFixture.h"
#include "catalog/CatalogPaths.h"

namespace ostra::catalog {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// "Group: n Name [pattern]" per item, in tree order.
std::vector<std::string> Listing(const ItemTree& tree) {
    std::vector<std::string> lines;
    // A group without items adds no line, so tests about the groups themselves look at the tree
    // instead.
    for (const GroupNode& group : tree) {
        for (const ItemNode& item : group.Items) {
            lines.push_back(group.Name + ": " + std::to_string(item.ItemNumber) + " " + item.Name +
                            " [" + item.VersionPattern + "]");
        }
    }
    return lines;
}

// The firmware files are looked for on disk during this call, so a test has to create them before
// it.
ItemTree TreeOf(const test::TempCatalog& catalog, bool productionMode) {
    return BuildItemTree(catalog.Reader(), catalog.Folder(), productionMode, kClassic);
}

TEST(WorkedExample, lists_amplifiers_boards_and_the_missing_firmware) {
    const CatalogReader reader(test::WorkedExamplePath());
    const ItemTree tree =
        BuildItemTree(reader, FolderOf(test::WorkedExamplePath()), false, kClassic);
    EXPECT_THAT(Listing(tree),
                ElementsAre("Amplifiers: 1 Amplifier main board [A51+V]",
                            "Boards: 2 Display board [D12-V]", "File Not Found: 7 Tuner board []"));
}

// Under the C locale's order capitals come before small letters, which puts "production" after
// "File Not Found".
TEST(WorkedExample, lists_the_test_adapter_in_production_mode_under_its_group_as_written) {
    const CatalogReader reader(test::WorkedExamplePath());
    const ItemTree tree =
        BuildItemTree(reader, FolderOf(test::WorkedExamplePath()), true, kClassic);
    EXPECT_THAT(
        Listing(tree),
        ElementsAre("Amplifiers: 1 Amplifier main board [A51+V]", "Boards: 2 Display board [D12-V]",
                    "File Not Found: 7 Tuner board []", "production: 5 Test adapter []"));
}

// Items 1 and 3 share a group and stay in that order although "A tuner" would sort before "Z
// tuner". Item 4 has no GROUP line and lands in "Boards".
TEST(ItemTree, groups_are_sorted_and_items_keep_their_number_order) {
    const test::TempCatalog catalog(
        "[ITEM_1]\nNAME=Z tuner\nGROUP=Tuners\nFirmware=t.hex\n"
        "[ITEM_2]\nNAME=Amp\nGROUP=Amplifiers\nFirmware=a.hex\n"
        "[ITEM_3]\nNAME=A tuner\nGROUP=Tuners\nFirmware=t.hex\n"
        "[ITEM_4]\nNAME=Display\nFirmware=d.hex\n",
        {"t.hex", "a.hex", "d.hex"});
    EXPECT_THAT(Listing(TreeOf(catalog, false)),
                ElementsAre("Amplifiers: 2 Amp []", "Boards: 4 Display []", "Tuners: 1 Z tuner []",
                            "Tuners: 3 A tuner []"));
}

TEST(ItemTree, groups_differing_in_case_are_two_groups) {
    const test::TempCatalog catalog(
        "[ITEM_1]\nNAME=One\nGROUP=Tuners\nFirmware=t.hex\n"
        "[ITEM_2]\nNAME=Two\nGROUP=tuners\nFirmware=t.hex\n",
        {"t.hex"});
    const ItemTree tree = TreeOf(catalog, false);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].Name, "Tuners");
    EXPECT_EQ(tree[1].Name, "tuners");
}

// Item 1 has no Firmware line, item 2 names a folder and item 3 a file that is not there: each
// loses its group G. Item 4 shows that a path with a backslash into a subfolder is found.
TEST(ItemTree, only_an_existing_firmware_file_keeps_an_item_in_its_group) {
    const test::TempCatalog catalog(
        "[ITEM_1]\nNAME=No value\nGROUP=G\n"
        "[ITEM_2]\nNAME=Folder\nGROUP=G\nFirmware=sub\n"
        "[ITEM_3]\nNAME=Missing\nGROUP=G\nFirmware=gone.hex\n"
        "[ITEM_4]\nNAME=Sub folder\nGROUP=G\nFirmware=sub\\in.hex\n",
        {});
    // This one folder serves two items: it is what item 2 wrongly names as its firmware, and it
    // holds the file of item 4.
    std::filesystem::create_directory(catalog.FirmwareFolder() + "/sub");
    ostra::test::WriteFileText(catalog.FirmwareFolder() + "/sub/in.hex", ":00000001FF\n");
    EXPECT_THAT(Listing(TreeOf(catalog, false)),
                ElementsAre("File Not Found: 1 No value []", "File Not Found: 2 Folder []",
                            "File Not Found: 3 Missing []", "G: 4 Sub folder []"));
}

// The whole group name has to match, so "Production line" stays visible. Item 4 is listed even
// outside production mode, because its missing file moves it to "File Not Found" before its group
// could hide it.
TEST(ItemTree, production_in_any_case_is_hidden_outside_production_mode) {
    const test::TempCatalog catalog(
        "[ITEM_1]\nNAME=Upper\nGROUP=PRODUCTION\nFirmware=p.hex\n"
        "[ITEM_2]\nNAME=Mixed\nGROUP=pRoDuCtIoN\nFirmware=p.hex\n"
        "[ITEM_3]\nNAME=Longer\nGROUP=Production line\nFirmware=p.hex\n"
        "[ITEM_4]\nNAME=No file\nGROUP=Production\nFirmware=none.hex\n",
        {"p.hex"});
    EXPECT_THAT(Listing(TreeOf(catalog, false)),
                ElementsAre("File Not Found: 4 No file []", "Production line: 3 Longer []"));
    // In byte order 'R' comes before 'r' and 'P' before 'p', hence PRODUCTION, Production line,
    // pRoDuCtIoN.
    EXPECT_THAT(Listing(TreeOf(catalog, true)),
                ElementsAre("File Not Found: 4 No file []", "PRODUCTION: 1 Upper []",
                            "Production line: 3 Longer []", "pRoDuCtIoN: 2 Mixed []"));
}

// Numbers 0 and 100 are out of range and 04 is not the plain spelling of 4. Section 8 has no NAME
// line, and the NAME in section 9 lacks its equals sign. Section 12 counts: its name is empty but
// present, and section and key names match in any case.
TEST(ItemTree, only_sections_1_to_99_with_a_name_line_are_items) {
    const test::TempCatalog catalog(
        "[ITEM_0]\nNAME=Zero\nFirmware=f.hex\n"
        "[ITEM_04]\nNAME=Leading zero\nFirmware=f.hex\n"
        "[ITEM_8]\nGROUP=Tuners\nFirmware=f.hex\n"
        "[ITEM_9]\nNAME\nFirmware=f.hex\n"
        "[item_12]\nname=\nfirmware=f.hex\nversion=abc*e\n"
        "[ITEM_99]\nNAME=Last\nFirmware=f.hex\n"
        "[ITEM_100]\nNAME=Beyond\nFirmware=f.hex\n",
        {"f.hex"});
    EXPECT_THAT(Listing(TreeOf(catalog, false)),
                ElementsAre("Boards: 12  [abc*e]", "Boards: 99 Last []"));
}

TEST(ItemTree, a_missing_catalog_gives_an_empty_tree) {
    const CatalogReader reader("/nonexistent/ostra.INI");
    EXPECT_THAT(BuildItemTree(reader, "/nonexistent", true, kClassic), IsEmpty());
}

// Neither call gives a group, so both items belong under "Boards". The first item bears that same
// name, and the second must still join the group, not the item.
TEST(AddItemNode, an_item_named_like_a_group_does_not_become_one) {
    ItemTree tree;
    AddItemNode(tree, false, 1, "Boards", "", "");
    AddItemNode(tree, false, 2, "Display", "", "");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].Name, "Boards");
    ASSERT_EQ(tree[0].Items.size(), 2u);
    EXPECT_EQ(tree[0].Items[1].Name, "Display");
}

// Orders letters without regard to case, as users' locales do.
class CaseBlindCollate : public std::collate<char> {
  protected:
    // Keeps the contract of std::collate: -1, 0 or 1, decided by the first pair of letters that
    // differ once lowered.
    int do_compare(const char* a, const char* aEnd, const char* b,
                   const char* bEnd) const override {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
        for (; a != aEnd && b != bEnd; ++a, ++b) {
            const char x = ctype.tolower(*a);
            const char y = ctype.tolower(*b);
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
        // With no difference found, the shorter text comes first: "ab" against "abc" gives 0 - 1 =
        // -1, and two texts that end together give 0.
        return (a == aEnd ? 0 : 1) - (b == bEnd ? 0 : 1);
    }
};

// The C locale gives Amplifiers, Tuners, production, since 'T' comes before 'p'; the case-blind
// one swaps the last two. The second sort starts from the result of the first.
TEST(SortGroups, follows_the_collation_of_the_locale) {
    ItemTree tree{{"Tuners", {}}, {"production", {}}, {"Amplifiers", {}}};
    SortGroups(tree, kClassic);
    EXPECT_EQ(tree[1].Name, "Tuners");
    // The new locale owns the facet and deletes it with its last copy. The facet inherits the id
    // of std::collate<char>, so it takes the place of the standard one.
    SortGroups(tree, LocaleText(std::locale(std::locale::classic(), new CaseBlindCollate)));
    EXPECT_EQ(tree[0].Name, "Amplifiers");
    EXPECT_EQ(tree[1].Name, "production");
    EXPECT_EQ(tree[2].Name, "Tuners");
}

struct CodeCase {
    std::string Name;
    std::string Code;
    // Index of the group, then of the item within it, both from 0; nullopt when no item agrees.
    std::optional<TreePosition> Expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.Name;
}

class VersionCode : public testing::TestWithParam<CodeCase> {
  protected:
    // Amplifiers: A51+V, a51+V; Boards: D12-V, A51-V, A51+; Tuners: T1+V, A51xW.
    const ItemTree tree_{
        {"Amplifiers", {{1, "Amp", "A51+V"}, {2, "Amp lower", "a51+V"}}},
        {"Boards", {{3, "Display", "D12-V"}, {4, "Amp spare", "A51-V"}, {5, "Short", "A51+"}}},
        {"Tuners", {{6, "Tuner", "T1+V"}, {7, "Tuner 2", "A51xW"}}},
    };
};

// Two items can agree with one code, and the later one in tree order is taken, across groups as
// well as within one.
TEST_P(VersionCode, selects_the_last_item_agreeing_at_characters_1_2_3_and_5) {
    EXPECT_EQ(FindItemByVersionCode(tree_, GetParam().Code), GetParam().Expected);
}

// "A51xV" agrees with A51+V at {0, 0} and with A51-V at {1, 1}, so {1, 1} is expected; A51xW fails
// at the fifth character. "A51x" finds nothing even though the pattern A51+ is just as short, and
// the blank ending "T1+V " does not count as equal to the fifth character that T1+V lacks.
INSTANTIATE_TEST_SUITE_P(
    Codes, VersionCode,
    testing::Values(CodeCase{"the_fourth_character_is_not_compared_and_the_lower_item_wins",
                             "A51xV", TreePosition{1, 1}},
                    CodeCase{"characters_after_the_fifth_are_ignored", "D12+V-2024",
                             TreePosition{1, 0}},
                    CodeCase{"case_matters", "a51+V", TreePosition{0, 1}},
                    CodeCase{"a_differing_fifth_character_does_not_agree", "D12-W", std::nullopt},
                    CodeCase{"a_code_of_four_characters_selects_nothing", "A51x", std::nullopt},
                    CodeCase{"a_pattern_of_four_characters_never_agrees", "T1+V ", std::nullopt},
                    CodeCase{"the_empty_code_selects_nothing", "", std::nullopt}),
    [](const testing::TestParamInfo<CodeCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace ostra::catalog
