/*
 * Checks how a chip's name picks one numbered variant of a catalog item, and which firmware path,
 * fuses and speed come back with it. The fixture tests read the worked example on disk, while the
 * others write a small catalog of their own and choose from that. ChooseVariant answers with
 * variant 0 when nothing matches, so the refusals are checked by that number. Names are compared
 * through kClassic, which keeps the results the same under any machine's locale.
 */
#include "catalog/ChipVariant.h"

#include <gtest/gtest.h>

#include <locale>
#include <ostream>
#include <string>

#include "catalog/CatalogFixture.h"
#include "catalog/CatalogPaths.h"

namespace ostra::catalog {
namespace {

class WorkedExampleVariant : public testing::Test {
  protected:
    ChipVariantChoice Choose(const std::string& chip) const {
        return ChooseVariant(reader_, folder_, 1, chip, kClassic);
    }

    const std::string folder_ = FolderOf(test::WorkedExamplePath());
    const CatalogReader reader_{test::WorkedExamplePath()};
};

TEST_F(WorkedExampleVariant, an_atmega644p_uses_variant_2_with_its_fuse_and_timing) {
    const ChipVariantChoice choice = Choose("ATmega644P");
    EXPECT_EQ(choice.Variant, 2);
    EXPECT_EQ(choice.FlashFile, folder_ + "/Firmware/amp_main.hex");
    EXPECT_EQ(choice.FuseHi, "0xD8");
    EXPECT_EQ(choice.Speed, "50");
    EXPECT_EQ(choice.FuseLo, "");
    EXPECT_EQ(choice.FuseEx, "");
}

TEST_F(WorkedExampleVariant, an_atmega644_uses_variant_1_with_the_default_timing) {
    const ChipVariantChoice choice = Choose("ATmega644");
    EXPECT_EQ(choice.Variant, 1);
    EXPECT_EQ(choice.FuseHi, "0xD9");
    EXPECT_EQ(choice.Speed, "");
}

TEST_F(WorkedExampleVariant, any_other_chip_is_refused) {
    EXPECT_EQ(Choose("ATmega328P").Variant, 0);
    // Both variants of this item name a processor, so the empty name finds nothing; a Processor
    // line that is present but empty would match it, as a case further down shows.
    EXPECT_EQ(Choose("").Variant, 0);
}

TEST_F(WorkedExampleVariant, the_variants_are_listed_as_written) {
    const auto variants = ReadChipVariants(reader_, 1);
    // An assertion that ends the test, since the lines below index both entries.
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].Variant, 1);
    EXPECT_EQ(variants[0].Processor, "ATmega644");
    EXPECT_EQ(variants[0].FuseHi, "0xD9");
    EXPECT_EQ(variants[1].Processor, "ATmega644P");
    EXPECT_EQ(variants[1].Speed, "50");
}

struct VariantCase {
    std::string Name;
    std::string ItemLines;
    std::string Chip;
    // 0 where no variant may match.
    int Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VariantCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.Name;
}

class VariantChoice : public testing::TestWithParam<VariantCase> {};

TEST_P(VariantChoice, picks_the_highest_variant_naming_the_chip) {
    // f.hex is never created: the choice of a variant does not depend on the firmware file being
    // there.
    const test::TempCatalog catalog("[ITEM_4]\nNAME=x\nFirmware=f.hex\n" + GetParam().ItemLines);
    EXPECT_EQ(
        ChooseVariant(catalog.Reader(), catalog.Folder(), 4, GetParam().Chip, kClassic).Variant,
        GetParam().Expected);
}

// The highest number wins, not the last line: with Processor_4, Processor_1 and Processor_2
// written in that order, 4 and 1 both match ATmega644P without regard to case, and 4 is taken. The
// case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, VariantChoice,
    testing::Values(
        VariantCase{"a_lower_case_processor_name_matches", "Processor_3=atmega644p\n", "ATmega644P",
                    3},
        VariantCase{"the_later_of_two_matches_wins",
                    "Processor_4=ATmega644P\nProcessor_1=ATMEGA644P\nProcessor_2=ATmega32\n",
                    "ATmega644P", 4},
        VariantCase{"a_prefix_of_the_name_does_not_match", "Processor_1=ATmega644\n", "ATmega644P",
                    0},
        VariantCase{"variant_10_is_never_looked_at", "Processor_10=ATmega644P\n", "ATmega644P", 0},
        VariantCase{"a_leading_zero_names_no_variant", "Processor_01=ATmega644P\n", "ATmega644P",
                    0},
        VariantCase{"blanks_and_quotes_around_the_name_are_not_part_of_it",
                    "Processor_9= \"ATmega644P\" \n", "ATmega644P", 9},
        VariantCase{"an_empty_chip_name_matches_a_present_empty_processor",
                    "Processor_1=ATmega644P\nProcessor_2=\n", "", 2},
        VariantCase{"an_empty_chip_name_matches_no_missing_processor", "Fuse_Hi_1=0xD8\n", "", 0}),
    [](const testing::TestParamInfo<VariantCase>& info) { return info.param.Name; });

TEST(VariantHandOver, the_chosen_variants_keys_are_used_and_no_other) {
    const test::TempCatalog catalog(
        "[ITEM_2]\nFirmware=sub\\b.hex\n"
        "Processor_1=ATmega32\nFuse_Lo_1=1\nFuse_Hi_1=2\nFuse_Ex_1=3\nSpeed_1=4\n"
        "Processor_2=ATmega644P\nFuse_Lo_2=$E2\nFuse_Ex_2=0xFD\n");
    const ChipVariantChoice choice =
        ChooseVariant(catalog.Reader(), catalog.Folder(), 2, "ATmega644P", kClassic);
    EXPECT_EQ(choice.Variant, 2);
    // The catalog's backslash comes back as a forward slash.
    EXPECT_EQ(choice.FlashFile, catalog.Folder() + "/Firmware/sub/b.hex");
    // Fuse values are handed over as written, here with the $ prefix, and are not converted to a
    // number.
    EXPECT_EQ(choice.FuseLo, "$E2");
    // Variant 2 has no Fuse_Hi line: the field stays empty and does not fall back to the 2 of
    // variant 1.
    EXPECT_EQ(choice.FuseHi, "");
    EXPECT_EQ(choice.FuseEx, "0xFD");
    EXPECT_EQ(choice.Speed, "");
}

}  // namespace
}  // namespace ostra::catalog
