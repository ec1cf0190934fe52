/*
 * Checks how IniDocument finds sections and keys in the raw bytes of a catalog. Parse takes the
 * whole file as a string, including any byte order mark; Read, Present and the line queries then
 * work on the result. The large table pins lookups case by case, and the last two tests pin the
 * line numbers reported for the same rules. Throughout, the first section of a name and the first
 * line of a key decide, compared without regard to case.
 */
#include "catalog/IniDocument.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace ostra::catalog {
namespace {

using namespace std::string_literals;

// Builds a UTF-16 file image with its byte order mark, which is what tells Parse the encoding and
// byte order. For the euro sign, U+20AC, it writes 20 AC in big endian and AC 20 in little endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // Building a string from a list of two characters keeps zero bytes, which ASCII text in
        // UTF-16 has in each unit; appending a C string would stop at them.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Value and Present are kept apart because an empty Value alone cannot tell an empty key from a
// missing one.
struct LookupCase {
    std::string Name;
    std::string File;
    std::string Section;
    std::string Key;
    std::string Value;
    bool Present;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.Name;
}

class Lookup : public testing::TestWithParam<LookupCase> {};

// Read and Present may disagree. Read stops at the first line of the key, even one without an
// equals sign, and gives "". Present asks for a line that has one. For "NAME" followed by
// "NAME=Board", Read therefore gives "" while Present is true; for "NAME" alone it is false.
TEST_P(Lookup, reads_the_value_and_presence_the_platform_would) {
    const LookupCase& c = GetParam();
    const IniDocument document = IniDocument::Parse(c.File);
    EXPECT_EQ(document.Read(c.Section, c.Key), c.Value);
    EXPECT_EQ(document.Present(c.Section, c.Key), c.Present);
}

// One text well over the limit of 2047 characters and one exactly at it, so both the cut and the
// longest value left whole are covered.
const std::string kLong(3000, 'x');
const std::string kCut(2047, 'x');

// Blanks go first, then one pair of equal outer quotes, then the cut. So "  Board " in quotes
// keeps its inner blanks, and a lone quote stays because it has no partner. For a quote followed
// by 3000 x, cutting first would leave 2046 x instead of 2047. A section name runs to the last
// bracket of its line, so "[ITEM_1]x]" is named "ITEM_1]x" and is not ITEM_1. The value with a
// zero byte needs the s suffix, or the literal would end there.
INSTANTIATE_TEST_SUITE_P(
    CatalogLines, Lookup,
    testing::Values(
        // The rules every catalog relies on.
        LookupCase{"a_plain_key_is_read", "[ITEM_1]\r\nNAME=Board\r\n", "ITEM_1", "NAME", "Board",
                   true},
        LookupCase{"a_section_named_in_lower_case_is_found", "[item_4]\r\nname=Tuner\r\n", "ITEM_4",
                   "NAME", "Tuner", true},
        LookupCase{"a_key_is_found_whatever_the_case_asked_for", "[ITEM_1]\r\nVersion=A51+V\r\n",
                   "ITEM_1", "VERSION", "A51+V", true},
        LookupCase{"a_number_with_a_leading_zero_names_another_section", "[ITEM_04]\r\nNAME=x\r\n",
                   "ITEM_4", "NAME", "", false},
        LookupCase{"blanks_around_the_value_are_removed", "[ITEM_1]\r\nNAME =   Board  \t\r\n",
                   "ITEM_1", "NAME", "Board", true},
        LookupCase{"double_quotes_go_after_the_blanks_but_inner_blanks_stay",
                   "[ITEM_1]\r\nNAME =  \"  Board \"  \r\n", "ITEM_1", "NAME", "  Board ", true},
        LookupCase{"single_quotes_are_removed", "[ITEM_1]\r\nNAME='Board'\r\n", "ITEM_1", "NAME",
                   "Board", true},
        LookupCase{"quotes_that_do_not_pair_stay", "[ITEM_1]\r\nNAME=\"Board'\r\n", "ITEM_1",
                   "NAME", "\"Board'", true},
        LookupCase{"a_lone_quote_stays", "[ITEM_1]\r\nNAME=\"\r\n", "ITEM_1", "NAME", "\"", true},
        LookupCase{"only_the_outer_quotes_are_removed", "[ITEM_1]\r\nNAME=\"a\"b\"\r\n", "ITEM_1",
                   "NAME", "a\"b", true},
        LookupCase{"quotes_inside_the_value_stay", "[ITEM_1]\r\nNAME=say \"hi\"\r\n", "ITEM_1",
                   "NAME", "say \"hi\"", true},
        LookupCase{"an_empty_value_is_present", "[ITEM_1]\r\nNAME=\r\n", "ITEM_1", "NAME", "",
                   true},
        LookupCase{"an_empty_quoted_value_is_present", "[ITEM_1]\r\nNAME=\"\"\r\n", "ITEM_1",
                   "NAME", "", true},
        LookupCase{"a_missing_key_reads_empty", "[ITEM_1]\r\nGROUP=Tuners\r\n", "ITEM_1", "NAME",
                   "", false},
        LookupCase{"a_missing_section_reads_empty", "[ITEM_1]\r\nNAME=x\r\n", "ITEM_2", "NAME", "",
                   false},
        LookupCase{"an_equals_sign_in_the_value_stays", "[ITEM_1]\r\nHomepage=http://x/?a=b\r\n",
                   "ITEM_1", "Homepage", "http://x/?a=b", true},
        LookupCase{"a_value_of_3000_characters_is_cut_to_2047",
                   "[ITEM_1]\r\nNAME=" + kLong + "\r\n", "ITEM_1", "NAME", kCut, true},
        LookupCase{"a_quoted_long_value_loses_its_opening_quote_before_the_cut",
                   "[ITEM_1]\r\nNAME=\"" + kLong + "\"\r\n", "ITEM_1", "NAME", kCut, true},
        LookupCase{"a_value_of_2047_characters_is_whole", "[ITEM_1]\r\nNAME=" + kCut + "\r\n",
                   "ITEM_1", "NAME", kCut, true},
        LookupCase{"an_empty_file_has_nothing", "", "ITEM_1", "NAME", "", false},
        // Where the platform's functions decide: what Wine's profile code does.
        LookupCase{"a_line_without_equals_sign_is_not_present", "[ITEM_1]\r\nNAME\r\n", "ITEM_1",
                   "NAME", "", false},
        LookupCase{"a_line_without_equals_sign_hides_a_later_line_of_its_key_from_reads",
                   "[ITEM_1]\r\nNAME\r\nNAME=Board\r\n", "ITEM_1", "NAME", "", true},
        LookupCase{"the_first_of_two_lines_of_a_key_wins",
                   "[ITEM_1]\r\nNAME=first\r\nNAME=second\r\n", "ITEM_1", "NAME", "first", true},
        LookupCase{"a_repeated_section_is_never_read",
                   "[ITEM_1]\r\nGROUP=g\r\n[ITEM_1]\r\nNAME=second\r\n", "ITEM_1", "NAME", "",
                   false},
        LookupCase{"the_first_of_two_sections_wins_whatever_their_case",
                   "[ITEM_1]\r\nNAME=first\r\n[item_1]\r\nNAME=second\r\n", "ITEM_1", "NAME",
                   "first", true},
        LookupCase{"lines_before_the_first_section_belong_to_none",
                   "NAME=orphan\r\n[ITEM_1]\r\nGROUP=g\r\n", "ITEM_1", "NAME", "", false},
        LookupCase{"blanks_inside_the_brackets_are_removed", "[  ITEM_1 ]\r\nNAME=x\r\n", "ITEM_1",
                   "NAME", "x", true},
        LookupCase{"indented_lines_are_read", "   [ITEM_1]\r\n\t NAME = x\r\n", "ITEM_1", "NAME",
                   "x", true},
        LookupCase{"text_after_the_closing_bracket_is_ignored",
                   "[ITEM_1] ; the amplifier\r\nNAME=x\r\n", "ITEM_1", "NAME", "x", true},
        LookupCase{"the_section_name_runs_to_the_last_bracket", "[ITEM_1]x]\r\nNAME=x\r\n",
                   "ITEM_1", "NAME", "", false},
        LookupCase{"a_section_line_without_closing_bracket_is_a_key_line",
                   "[ITEM_1]\r\n[ITEM_2\r\nNAME=x\r\n", "ITEM_1", "NAME", "x", true},
        LookupCase{"a_section_line_without_closing_bracket_opens_no_section",
                   "[ITEM_1]\r\n[ITEM_2\r\nNAME=x\r\n", "ITEM_2", "NAME", "", false},
        LookupCase{"a_line_commented_out_with_a_semicolon_is_not_the_key",
                   "[ITEM_1]\r\n;NAME=old\r\n", "ITEM_1", "NAME", "", false},
        LookupCase{"a_commented_line_does_not_hide_the_real_one",
                   "[ITEM_1]\r\n; NAME=old\r\nNAME=new\r\n", "ITEM_1", "NAME", "new", true},
        LookupCase{"blanks_inside_a_key_name_make_another_key", "[ITEM_1]\r\nInfo en 1=x\r\n",
                   "ITEM_1", "Info_en_1", "", false},
        LookupCase{"lone_carriage_returns_end_lines", "[ITEM_1]\rNAME=Board\rGROUP=g\r", "ITEM_1",
                   "NAME", "Board", true},
        LookupCase{"line_feeds_alone_end_lines", "[ITEM_1]\nNAME=Board\nGROUP=g\n", "ITEM_1",
                   "GROUP", "g", true},
        LookupCase{"a_utf8_byte_order_mark_is_skipped", "\xEF\xBB\xBF[ITEM_1]\r\nNAME=x\r\n",
                   "ITEM_1", "NAME", "x", true},
        LookupCase{"a_utf16_little_endian_file_reads_as_utf8",
                   Utf16(u"[ITEM_1]\r\nNAME=Gr\u00fc\u00dfe\r\n", false), "ITEM_1", "NAME",
                   "Gr\xC3\xBC\xC3\x9F"
                   "e",
                   true},
        LookupCase{"a_utf16_big_endian_file_reads_as_utf8",
                   Utf16(u"[ITEM_1]\r\nNAME=\u20ac 5\r\n", true), "ITEM_1", "NAME",
                   "\xE2\x82\xAC 5", true},
        LookupCase{"a_dos_end_of_file_mark_is_a_blank", "[ITEM_1]\r\nNAME=x\r\n\x1a", "ITEM_1",
                   "NAME", "x", true},
        LookupCase{"a_zero_byte_ends_the_value", "[ITEM_1]\r\nNAME=ab\0cd\r\n"s, "ITEM_1", "NAME",
                   "ab", true},
        LookupCase{"eight_bit_text_is_kept_byte_for_byte", "[ITEM_1]\r\nNAME=Verst\xE4rker\r\n",
                   "ITEM_1", "NAME", "Verst\xE4rker", true},
        LookupCase{"a_no_break_space_is_no_blank", "[ITEM_1]\r\nNAME=\xA0x\xA0\r\n", "ITEM_1",
                   "NAME", "\xA0x\xA0", true}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.Name; });

// Line numbers start at 1 and count blank lines and comments too, so they match what an editor
// shows. The numbers in the text below are the ones the checks refer to; adding a line means
// renumbering both.
TEST(IniDocumentLines, name_the_lines_that_lookups_read) {
    const IniDocument document = IniDocument::Parse(
        "; notes\r\n"         // 1
        "[ITEM_1]\r\n"        // 2
        "NAME=first\r\n"      // 3
        "\r\n"                // 4
        "name=second\r\n"     // 5
        "Firmware\r\n"        // 6: no "=", yet it hides the line below from reads
        "Firmware=a.hex\r\n"  // 7
        "[item_1]\r\n"        // 8: never read
        "GROUP=g\r\n");       // 9
    EXPECT_EQ(document.SectionLineOf("ITEM_1"), 2);
    EXPECT_EQ(document.KeyLineOf("ITEM_1", "NAME"), 3);
    EXPECT_EQ(document.KeyLineOf("ITEM_1", "Firmware"), 6);
    EXPECT_EQ(document.KeyLineOf("ITEM_1", "GROUP"), 0);
    EXPECT_EQ(document.KeyLineOf("ITEM_2", "NAME"), 0);
    // Unlike the lookups, this list holds repeated sections as well, in file order and spelled as
    // written, so it can be used to find duplicates.
    const auto sections = document.SectionLines();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].Name, "ITEM_1");
    EXPECT_EQ(sections[1].Name, "item_1");
    EXPECT_EQ(sections[1].Line, 8);
    const auto keys = document.KeyLines("Item_1");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[1].Name, "name");
    EXPECT_EQ(keys[1].Line, 5);
    EXPECT_FALSE(keys[2].HasValue);
    EXPECT_EQ(keys[3].Line, 7);
}

TEST(IniDocumentLines, count_the_lines_of_a_utf16_file_as_its_characters_stand) {
    const IniDocument document =
        IniDocument::Parse(Utf16(u"[ITEM_1]\r\n\r\nNAME=Gr\u00fc\u00dfe\r\nGROUP=x\n", false));
    EXPECT_EQ(document.KeyLineOf("ITEM_1", "NAME"), 3);
    // The line before this one contains characters outside ASCII, and they must not shift the
    // count.
    EXPECT_EQ(document.KeyLineOf("ITEM_1", "GROUP"), 4);
}

}  // namespace
}  // namespace ostra::catalog
