#include <gtest/gtest.h>

#include "cli/TerminalText.h"

namespace ostra::cli {
namespace {

TEST(TerminalTextTest, control_characters_are_shown_escaped_and_other_bytes_pass) {
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"A51xV 1.23", "A51xV 1.23"},
        // An escape sequence and a bell, as read from a board's flash.
        {"V1\x1b]0;title\x07\x1b[2J", "V1\\x1b]0;title\\x07\\x1b[2J"},
        {"a\tb\rc\x7f", "a\\x09b\\x0dc\\x7f"},
        {"nul\x01", "nul\\x01"},
        // UTF-8 and code-page (Latin-1) texts stay readable; line ends stay line ends.
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe4\xf6",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe4\xf6"},
        {"two\nlines", "two\nlines"},
        {"C:\\Firmware\\x.hex", "C:\\Firmware\\x.hex"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeControls(c.Text), c.Shown) << c.Shown;
    }
    EXPECT_EQ(EscapeControls(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
}  // namespace ostra::cli
