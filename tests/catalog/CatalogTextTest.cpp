/*
 * Checks the text conversions between catalog bytes, UTF-8 and JSON. DecodeCatalogText keeps valid
 * UTF-8 as it is and otherwise reads the whole text as Windows-1252, never a mixture of both.
 * Utf16ToUtf8 joins surrogate pairs, and JsonQuoted wraps a text in quotes and escapes what JSON
 * requires.
 */
#include "catalog/CatalogText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "catalog/JsonString.h"

namespace ostra::catalog {
namespace {

// Input and Expected hold raw bytes, written as hex escapes so that the encoding of the source
// file plays no part.
struct DecodeCase {
    std::string Name;
    std::string Input;
    std::string Expected;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.Name;
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, shows_the_text_as_utf8) {
    EXPECT_EQ(DecodeCatalogText(GetParam().Input), GetParam().Expected);
}

// The fallback covers the whole text. In "\xC3\xA4 \xE4" the first two bytes are a valid UTF-8
// character, but the final E4 is not, so all are read singly: C3 gives C3 83, A4 gives C2 A4, E4
// gives C3 A4. Some literals are split because a hex escape swallows each hex digit after it:
// "\x84a" would be one escape, not two characters.
INSTANTIATE_TEST_SUITE_P(
    CatalogTexts, Decode,
    testing::Values(
        DecodeCase{"ascii_stays", "Display board", "Display board"},
        DecodeCase{"utf8_umlauts_stay", "Verst\xC3\xA4rker", "Verst\xC3\xA4rker"},
        DecodeCase{"a_windows_umlaut_becomes_utf8", "Verst\xE4rker", "Verst\xC3\xA4rker"},
        DecodeCase{"the_euro_sign_of_windows_1252", "5 \x80", "5 \xE2\x82\xAC"},
        DecodeCase{"windows_quotes_and_dashes",
                   "\x84"
                   "a\x93 \x96 \x97",
                   "\xE2\x80\x9E"
                   "a\xE2\x80\x9C \xE2\x80\x93 \xE2\x80\x94"},
        DecodeCase{"the_undefined_windows_bytes_become_c1_controls", "\x81\x8D\x8F\x90\x9D",
                   "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        DecodeCase{"one_bad_byte_decodes_the_whole_text_as_windows_1252", "\xC3\xA4 \xE4",
                   "\xC3\x83\xC2\xA4 \xC3\xA4"},
        DecodeCase{"a_cut_utf8_sequence_is_windows_1252", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
        DecodeCase{"an_overlong_utf8_form_is_windows_1252", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        DecodeCase{"an_encoded_surrogate_is_windows_1252", "\xED\xA0\x80",
                   "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        DecodeCase{"a_four_byte_utf8_character_stays", "\xF0\x9F\x94\xA7", "\xF0\x9F\x94\xA7"},
        DecodeCase{"the_top_of_latin1_maps_to_itself", "\xFF\xA0", "\xC3\xBF\xC2\xA0"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.Name; });

TEST(Decode, every_byte_of_windows_1252_gives_one_character) {
    // The counter is an int because an unsigned char could not pass 0xFF and the loop would not
    // end. No single byte from 0x80 up is valid UTF-8, so each one takes the Windows-1252 path.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string decoded = DecodeCatalogText(std::string(1, static_cast<char>(byte)));
        ASSERT_TRUE(IsValidUtf8(decoded)) << byte;
        // Two bytes cover U+0080 to U+07FF, such as the umlauts; three are needed for characters
        // like the euro sign, U+20AC.
        ASSERT_GE(decoded.size(), 2u) << byte;
        ASSERT_LE(decoded.size(), 3u) << byte;
    }
}

TEST(Utf16, a_surrogate_pair_becomes_one_character_and_a_broken_one_a_replacement) {
    // U+1F527 as a pair, then a lone high surrogate, little endian.
    const std::string bytes(
        "\x3D\xD8\x27\xDD\x3D\xD8"
        "a\x00",
        8);
    // The pair D83D DD27 gives 0x10000 + (0x3D << 10) + 0x127 = 0x1F527. The second D83D is
    // followed by "a" and becomes U+FFFD, while the "a" itself must survive. The input has an
    // explicit length of 8 because its last byte is zero and would be lost in a plain C string.
    EXPECT_EQ(Utf16ToUtf8(bytes, false),
              "\xF0\x9F\x94\xA7\xEF\xBF\xBD"
              "a");
}

struct JsonCase {
    std::string Name;
    std::string Input;
    std::string Expected;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.Name;
}

class Json : public testing::TestWithParam<JsonCase> {};

TEST_P(Json, quotes_the_text_as_a_json_string) {
    EXPECT_EQ(JsonQuoted(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, Json,
    testing::Values(JsonCase{"plain", "Boards", "\"Boards\""}, JsonCase{"empty", "", "\"\""},
                    JsonCase{"quotes_and_backslashes", "C:\\a \"b\"", "\"C:\\\\a \\\"b\\\"\""},
                    JsonCase{"line_ends_and_tabs", "a\r\n\tb", "\"a\\r\\n\\tb\""},
                    JsonCase{"other_controls", std::string("\x01\x1F\0", 3),
                             "\"\\u0001\\u001f\\u0000\""},
                    JsonCase{"utf8_passes",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e",
                             "\"Gr\xC3\xBC\xC3\x9F"
                             "e\""},
                    JsonCase{"delete_passes", "\x7F", "\"\x7F\""}),
    [](const testing::TestParamInfo<JsonCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace ostra::catalog
