/*
 * Checks the version matching rule and the search built on it, using byte images in memory. A
 * table of pattern and candidate pairs fixes what fits at a single position. The search tests then
 * place texts at known addresses in a blank image and check which one is returned and where it
 * ends. They keep the loaded size, which limits where a text may start, apart from the length of
 * the image, which limits how far it may be read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "programming/VersionSearch.h"

namespace ostra {
namespace {

using namespace std::string_literals;

std::vector<uint8_t> ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A short candidate tests the length limit as well as the characters, since nothing is added
// behind it.
struct MatchCase {
    std::string Pattern;
    std::string Candidate;  // its length is the number of available bytes
    bool Fits;
};

// Zero bytes shown as "~", so that test names stay printable.
std::string Shown(std::string text) {
    std::replace(text.begin(), text.end(), '\0', '~');
    return text;
}

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
    return out << "pattern [" << Shown(c.Pattern) << "] candidate [" << Shown(c.Candidate) << "]";
}

class VersionMatch : public testing::TestWithParam<MatchCase> {};

// For "ABC+E" against "ABC1E.2", A, B, C and E must be equal, while the marker "+" accepts the 1;
// the ".2" behind them is not compared.
TEST_P(VersionMatch, compares_characters_1_2_3_5_and_the_marker) {
    const std::vector<uint8_t> candidate = ToBytes(GetParam().Candidate);
    EXPECT_EQ(MatchVersion(candidate.data(), candidate.size(), GetParam().Pattern),
              GetParam().Fits);
}

// Candidates with zero bytes need the s suffix; without it the string would end at the first zero
// and the case would test a shorter candidate.
INSTANTIATE_TEST_SUITE_P(
    Rules, VersionMatch,
    testing::Values(
        // Any fourth character but "*" fits a plain pattern.
        MatchCase{"ABC+E", "ABC1E.2", true}, MatchCase{"ABC+E", "ABC+E.2", true},
        MatchCase{"ABC+E", "ABCZE.2", true}, MatchCase{"ABC+E", "ABC*E.2", false},
        MatchCase{"ABC+E", "abc+E.2", false}, MatchCase{"ABC+E", "ABC+F.2", false},
        MatchCase{"ABC+E", "XBC+E.2", false}, MatchCase{"ABC+E", "AXC+E.2", false},
        MatchCase{"ABC+E", "ABX+E.2", false},
        // A "*" marker asks for a "*" and nothing else.
        MatchCase{"ABC*E", "ABC*E.2", true}, MatchCase{"ABC*E", "ABC+E.2", false},
        MatchCase{"ABC*E", "ABC1E.2", false},
        // Only the first five pattern characters take part.
        MatchCase{"ABC+E-long", "ABC1E", true},
        // A four-character pattern meets its terminating zero as the fifth character.
        MatchCase{"ABC1", "ABC1\0"s, true}, MatchCase{"ABC1", "ABC9\0"s, true},
        MatchCase{"ABC1", "ABC1E"s, false},
        // Shorter patterns stand for zeros in the missing places.
        MatchCase{"AB", "AB\0x\0"s, true}, MatchCase{"AB", "ABCx\0"s, false},
        MatchCase{"AB", "AB\0*\0"s, false}, MatchCase{"", "\0\0\0x\0"s, true},
        MatchCase{"", "ABC1E"s, false},
        // Fewer than five bytes left never fit, whatever they hold.
        MatchCase{"ABC1", "ABC1"s, false}, MatchCase{"", ""s, false}));

// Copies each text as given, without adding a zero, so a test that wants a terminator must include
// it. The text must fit between its address and the end of the image.
std::vector<uint8_t> ImageWith(std::size_t size,
                               const std::vector<std::pair<std::size_t, std::string>>& texts) {
    std::vector<uint8_t> image(size, 0xFF);
    for (const auto& [address, text] : texts) {
        std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(address));
    }
    return image;
}

// The size is passed apart from the image length and is signed, so that tests can make it too
// large, too small or negative.
std::string Find(const std::vector<uint8_t>& image, int32_t size, const std::string& pattern) {
    return FindVersion(image.data(), image.size(), size, pattern);
}

TEST(VersionFind, the_fitting_text_at_the_highest_address_wins) {
    const auto image = ImageWith(0x4000, {{0x0100, "KDF1-1.0\0"s}, {0x2000, "KDF1-2.0\0"s}});
    EXPECT_EQ(Find(image, 0x4000, "KDF1-"), "KDF1-2.0");
}

// Blanks and brackets belong to the text; only the zero byte ends it, so "tail" is left out.
TEST(VersionFind, the_text_runs_to_the_next_zero_byte_without_it) {
    const auto image = ImageWith(0x100, {{0x10, "KDF1-2.05 (2023-04-01)\0tail"s}});
    EXPECT_EQ(Find(image, 0x100, "KDF1-"), "KDF1-2.05 (2023-04-01)");
}

// The eight characters start at 0x38 and fill the image exactly to 0x40, so reading must stop
// there without finding a zero.
TEST(VersionFind, a_text_without_a_zero_runs_to_the_end_of_the_image) {
    const auto image = ImageWith(0x40, {{0x38, "KDF1-2.0"s}});
    EXPECT_EQ(Find(image, 0x40, "KDF1-"), "KDF1-2.0");
}

// With size 0x21 the last start position is 0x20, where the text begins, although its characters
// lie beyond that size. With 0x20 the last position is 0x1F and the text is missed.
TEST(VersionFind, the_text_may_reach_past_the_loaded_size_but_positions_may_not) {
    const auto image = ImageWith(0x100, {{0x20, "KDF1-2.0\0"s}});
    EXPECT_EQ(Find(image, 0x21, "KDF1-"), "KDF1-2.0");
    EXPECT_EQ(Find(image, 0x20, "KDF1-"), "");
}

// Only four bytes remain from 0x3C, one fewer than a comparison needs. The pattern "KDF1" also
// fails at 0x10, because it asks for a zero where "-" stands; "KDF1-" fits there.
TEST(VersionFind, a_fit_cut_by_the_end_of_the_image_does_not_count) {
    const auto image = ImageWith(0x40, {{0x10, "KDF1-1.0\0"s}, {0x3C, "KDF1"s}});
    EXPECT_EQ(Find(image, 0x40, "KDF1"), "");
    EXPECT_EQ(Find(image, 0x40, "KDF1-"), "KDF1-1.0");
}

// A size above the image length is limited to the image, and zero or a negative size leaves no
// position to try.
TEST(VersionFind, sizes_beyond_the_image_or_below_one_read_nothing_outside_it) {
    const auto image = ImageWith(0x40, {{0x30, "KDF1-1.0\0"s}});
    EXPECT_EQ(Find(image, 0x40000, "KDF1-"), "KDF1-1.0");
    EXPECT_EQ(Find(image, 0, "KDF1-"), "");
    EXPECT_EQ(Find(image, -1, "KDF1-"), "");
    // The empty pattern stands for zeros, but three bytes are too few for any comparison.
    EXPECT_EQ(FindVersion(image.data(), 3, 3, ""), "");
}

// The "+" marker refuses "*", so the bootloader text is passed over although it lies at the higher
// address.
TEST(VersionFind, the_bootloader_marker_picks_the_other_text) {
    const auto image = ImageWith(0x1000, {{0x100, "KDF1-2.0\0"s}, {0x800, "KDF*-0.9\0"s}});
    EXPECT_EQ(Find(image, 0x1000, "KDF+-"), "KDF1-2.0");
    EXPECT_EQ(Find(image, 0x1000, "KDF*-"), "KDF*-0.9");
}

// The texts differ only in the third character, which must be equal.
TEST(VersionFind, nothing_fitting_gives_the_empty_text) {
    const auto image = ImageWith(0x1000, {{0x100, "KDF1-2.0\0"s}});
    EXPECT_EQ(Find(image, 0x1000, "KDG1-"), "");
}

}  // namespace
}  // namespace ostra
