/*
 * Checks the version text, info lines and confirmation lines that the program takes from a
 * catalog. ItemVersionText gets its search as a function, so the tests hand it a RecordingSearch:
 * the returned text shows how the answers are joined, and the recorded calls show which file and
 * pattern were asked for. Some tests read the shared worked example, the others write a small
 * temporary catalog with just the lines they need.
 */
#include "catalog/ItemInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/CatalogFixture.h"
#include "catalog/CatalogPaths.h"

namespace ostra::catalog {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Stands in for the signature search: answers "<pattern> found" and keeps the questions.
class RecordingSearch {
  public:
    // The returned function holds a pointer to this object, so the object must outlive it and must
    // not be moved while the function is in use.
    VersionSearch Function() {
        return [this](const std::string& file, const std::string& pattern) {
            calls_.emplace_back(file, pattern);
            return pattern + " found";
        };
    }
    const std::vector<std::pair<std::string, std::string>>& Calls() const { return calls_; }

  private:
    std::vector<std::pair<std::string, std::string>> calls_;
};

// GoogleTest builds a new fixture for each test, so search_ starts without recorded calls.
class WorkedExampleInfo : public testing::Test {
  protected:
    const std::string folder_ = FolderOf(test::WorkedExamplePath());
    const CatalogReader reader_{test::WorkedExamplePath()};
    RecordingSearch search_;
};

TEST_F(WorkedExampleInfo, a_plus_in_fourth_place_adds_the_bootloader_version) {
    EXPECT_EQ(ItemVersionText(reader_, folder_, 1, search_.Function()),
              "A51+V found, Bootloader Version: A51*V found");
    // The second question goes to the same file, with the fourth character replaced: A51+V becomes
    // A51*V. ElementsAre also fixes the order, main version first.
    const std::string file = folder_ + "/Firmware/amp_main.hex";
    EXPECT_THAT(search_.Calls(), ElementsAre(std::pair(file, std::string("A51+V")),
                                             std::pair(file, std::string("A51*V"))));
}

TEST_F(WorkedExampleInfo, another_fourth_character_asks_once) {
    EXPECT_EQ(ItemVersionText(reader_, folder_, 2, search_.Function()), "D12-V found");
    EXPECT_EQ(search_.Calls().size(), 1u);
}

TEST_F(WorkedExampleInfo, a_missing_firmware_file_has_no_version_and_is_not_searched) {
    EXPECT_EQ(ItemVersionText(reader_, folder_, 7, search_.Function()), "");
    EXPECT_THAT(search_.Calls(), IsEmpty());
}

TEST_F(WorkedExampleInfo, the_info_lines_follow_the_language) {
    EXPECT_THAT(ItemInfoLines(reader_, 1, "en"), ElementsAre("Main controller of the amplifier."));
    EXPECT_THAT(ItemInfoLines(reader_, 1, "ge"), ElementsAre("Hauptcontroller des Verstaerkers."));
    EXPECT_THAT(ItemInfoLines(reader_, 2, "en"), IsEmpty());
}

TEST_F(WorkedExampleInfo, the_confirmation_text_has_the_two_lines_of_version) {
    EXPECT_THAT(ConfirmationLines(reader_),
                ElementsAre("Switch the device off before you connect the programmer.",
                            "Do not disconnect anything while the device is being programmed."));
}

struct PatternCase {
    std::string Name;
    std::string Pattern;
    std::string Expected;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.Name;
}

class VersionPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(VersionPattern, decides_whether_the_bootloader_is_searched) {
    // f.hex is created along with the catalog, because a missing firmware file would give an empty
    // text before the pattern mattered.
    const test::TempCatalog catalog(
        "[ITEM_3]\nNAME=x\nFirmware=f.hex\nVersion=" + GetParam().Pattern + "\n", {"f.hex"});
    RecordingSearch search;
    EXPECT_EQ(ItemVersionText(catalog.Reader(), catalog.Folder(), 3, search.Function()),
              GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, VersionPattern,
    testing::Values(PatternCase{"four_characters_with_a_plus", "A51+",
                                "A51+ found, Bootloader Version: A51* found"},
                    PatternCase{"a_plus_in_third_place_is_no_marker", "A5+", "A5+ found"},
                    PatternCase{"only_the_fourth_character_is_replaced", "++++++",
                                "++++++ found, Bootloader Version: +++*++ found"},
                    PatternCase{"no_pattern_still_asks_once", "", " found"}),
    [](const testing::TestParamInfo<PatternCase>& info) { return info.param.Name; });

// Lines are taken by number from 1 to 99, so 10 follows 3, although it would come before it in
// text order. Info_en_04 is not read as number 4, and 0 and 100 lie outside the range. The empty
// Info_en_2 keeps its place as an empty line.
TEST(InfoLines, missing_numbers_are_skipped_and_empty_ones_kept_in_number_order) {
    const test::TempCatalog catalog(
        "[ITEM_1]\nNAME=x\n"
        "Info_en_10=ten\nInfo_en_3=three\nInfo_en_1=one\nInfo_en_2=\n"
        "Info_en_99=last\nInfo_en_100=beyond\nInfo_en_04=leading zero\nInfo_ge_5=german\n"
        "[VERSION]\nInfo_2=second\nInfo_0=zero\nInfo_100=beyond\n");
    EXPECT_THAT(ItemInfoLines(catalog.Reader(), 1, "en"),
                ElementsAre("one", "", "three", "ten", "last"));
    EXPECT_THAT(ConfirmationLines(catalog.Reader()), ElementsAre("second"));
}

}  // namespace
}  // namespace ostra::catalog
