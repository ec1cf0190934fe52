/*
 * Checks how numbers become operator texts and back: progress figures turn into a status line with
 * a colour, milliseconds of silence into a wait notice, and typed number text into an int32_t or
 * an exception. Tables of inputs and expected results drive most of it, so a new case is usually a
 * new row. The functions are called directly and the tests share no state.
 */
#include <gtest/gtest.h>

#include "programming/NumberText.h"
#include "programming/PhaseStatus.h"

namespace ostra {
namespace {

// Even phases are running, with a percentage in black; odd phases are finished, with a fixed text
// in green. Texts are compared character for character, so the spacing before the number counts
// too. Percentages drop the fraction: 480 of 512 is 93.75 and shows as 93%.
TEST(PhaseStatusTest, each_phase_has_its_text_and_colour) {
    const struct {
        int32_t Position, Total, Phase;
        const char* Text;
        Rgb Colour;
    } cases[] = {
        {0, 100, 0, "Verifying flash... 0%", kStatusBlack},
        {1, 1, 1, "Flash verifyed ok.", kStatusGreen},
        {37, 100, 2, "Programming/Verifying flash... 37%", kStatusBlack},
        {1, 1, 3, "Flash programmed ok.", kStatusGreen},
        {50, 100, 4, "Reading flash...50%", kStatusBlack},
        {1, 1, 5, "Reading flash ok.", kStatusGreen},
        {480, 512, 6, "Reading EEProm... 93%", kStatusBlack},
        {1, 1, 7, "Reading EEProm ok.", kStatusGreen},
        {0, 2048, 8, "Verifying EEProm... 0%", kStatusBlack},
        {1, 1, 9, "EEProm verify ok.", kStatusGreen},
        {2016, 2048, 10, "Programming/Verifying EEProm... 98%", kStatusBlack},
        {1, 1, 11, "EEProm programmed ok.", kStatusGreen},
    };
    for (const auto& c : cases) {
        auto status = StatusForProgress(c.Position, c.Total, c.Phase);
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(status.has_value()) << c.Phase;
        EXPECT_EQ(status->Text, c.Text);
        EXPECT_EQ(status->Colour, c.Colour) << c.Phase;
    }
    // Phases run from 0 to 11, and one step past either end gives no status at all.
    EXPECT_FALSE(StatusForProgress(0, 1, 12).has_value());
    EXPECT_FALSE(StatusForProgress(0, 1, -1).has_value());
}

// The limit is strict: 1000 ms still shows nothing, while 1050 ms shows as 1 s because only whole
// seconds are counted.
TEST(PhaseStatusTest, a_wait_shows_once_the_line_has_been_silent_for_more_than_a_second) {
    const struct {
        unsigned SilentMs;
        const char* Text;  // none: nothing to show
    } cases[] = {
        {0, nullptr},
        {1000, nullptr},
        {1050, "waiting for the programmer: 1 s"},
        {33000, "waiting for the programmer: 33 s"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> text = WaitStatusText(c.SilentMs);
        EXPECT_EQ(text.has_value(), c.Text != nullptr) << c.SilentMs;
        // When just one side has a text, the mismatch is already reported above, and comparing
        // would dereference an empty optional or a null pointer.
        if (text && c.Text) {
            EXPECT_EQ(*text, c.Text);
        }
    }
}

// 262112 of 262144 is about 99.99%, so 100 appears only once the position reaches the total.
TEST(PhaseStatusTest, percentages_truncate_even_for_the_largest_flash) {
    EXPECT_EQ(ProgressPercent(262112, 262144), 99);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(1, 1), 100);
}

// A sign comes before the hex prefix, as in "-$10" for -16. Hex digits may fill all 32 bits and
// are taken as a bit pattern, so $FFFFFFFF is -1, while decimal text must lie within the signed
// range.
TEST(NumberTextTest, accepted_notations_give_their_value) {
    const std::pair<const char*, int32_t> cases[] = {
        {"226", 226},
        {"0xE2", 0xE2},
        {"0XE2", 0xE2},
        {"$e2", 0xE2},
        {"xE2", 0xE2},
        {"XE2", 0xE2},
        {"  50", 50},
        {"+7", 7},
        {"-1", -1},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"0x1D9", 0x1D9},
        {"007", 7},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseNumberText(text), value) << text;
    }
}

// The two overflow cases lie just past the limits: 2147483648 is one above INT32_MAX and
// $100000000 needs 33 bits. Leading blanks are accepted elsewhere, but a tab or a trailing blank
// is not.
TEST(NumberTextTest, anything_else_is_refused_with_the_text_in_the_message) {
    for (const char* text : {"", " ", "E2", "0xE2 ", "12a", "$", "0x", "- 1", "1 2", "0x-1",
                             "2147483648", "$100000000", "\t5", "1.5", "++1"}) {
        try {
            ParseNumberText(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const NumberTextError& error) {
            // The quotes are part of the search, so that even the empty text must appear visibly,
            // as ''.
            EXPECT_NE(std::string(error.what()).find(std::string("'") + text + "'"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace ostra
