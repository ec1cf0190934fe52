/*
 * Runs tables of raw arguments through the POSIX and the Windows quoting functions and compares
 * the exact text.
 */
#include <gtest/gtest.h>

#include "platform/ShellArgument.h"

namespace ostra {
namespace {

TEST(ShellArgument, plain_words_stay_as_they_are_and_the_rest_is_quoted_for_a_posix_shell) {
    // Nothing can be escaped inside single quotes, so the quote in it's closes the string, adds \'
    // and opens it again. Empty text needs '' or the argument would vanish.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"0xD9", "0xD9"},
        {"$E2", "'$E2'"},
        {"My Firmware/kd7 main.hex", "'My Firmware/kd7 main.hex'"},
        {"it's", "'it'\\''s'"},
        {"", "''"},
        {"a;rm -rf x", "'a;rm -rf x'"},
        {"C:\\Users\\x", "'C:\\Users\\x'"},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(PosixShellArgument(text), quoted) << text;
    }
}

TEST(ShellArgument, windows_arguments_keep_backslashes_and_quote_blanks_and_quotes) {
    // Backslashes stay single except before a quote: the one ending "C:\My Files\" is doubled, as
    // it would otherwise escape the closing quote.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\x\\AppData\\Local\\ostra\\b.eep.hex",
         "C:\\Users\\x\\AppData\\Local\\ostra\\b.eep.hex"},
        {"COM3", "COM3"},
        {"C:\\My Files\\fw.hex", "\"C:\\My Files\\fw.hex\""},
        {"C:\\My Files\\", "\"C:\\My Files\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"", "\"\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(WindowsShellArgument(text), quoted) << text;
    }
}

}  // namespace
}  // namespace ostra
