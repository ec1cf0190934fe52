// The forms layer's small parts: the command line, the caption's catalog note, upper case,
// and the installed version's line.
#include <gtest/gtest.h>

#include <ostream>

#include "forms/CatalogCaption.h"
#include "forms/CommandLine.h"
#include "forms/InstalledLine.h"
#include "forms/TextCase.h"

namespace ostra::formstest {
namespace {

// One row pairs an argument list with the parse it must give. In a row whose Error is set, the
// other expected values are placeholders, because the test compares just the message there.
struct LineCase {
    const char* Name;
    // GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
    // failure messages instead of a dump of the struct's bytes.
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.Name; }
    std::vector<std::string> Arguments;
    const char* Catalog;
    const char* Code;
    bool Help;
    bool Version;
    // The exact message expected. An empty text means that the arguments must parse, which brings
    // the four other checks into play.
    const char* Error;
};

class CommandLineTest : public testing::TestWithParam<LineCase> {};

// Error is compared first and without condition, so a row that should parse but fails shows the
// message it got. The remaining fields are compared only after a parse without error; what they
// hold beside an error is left open here.
TEST_P(CommandLineTest, reads_the_catalog_and_the_version_code) {
    const LineCase& c = GetParam();
    const forms::CommandLine line = forms::ParseCommandLine(c.Arguments);
    EXPECT_EQ(line.Error, c.Error);
    if (line.Error.empty()) {
        EXPECT_EQ(line.Catalog, c.Catalog);
        EXPECT_EQ(line.VersionCode, c.Code);
        EXPECT_EQ(line.Help, c.Help);
        EXPECT_EQ(line.Version, c.Version);
    }
}

// The rows fix how arguments are told apart. "--catalog" consumes the argument after it, so in
// "--catalog /x/kd.INI A51xV" the path is not taken for the code. A lone "--" ends the options,
// which lets "--x-V" through as a code, while "--catalgo" without it is an error. A single dash
// does not make an option by itself: "-51xV" is a code, though "-h" asks for help. The row names
// become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        LineCase{"nothing", {}, "", "", false, false, ""},
        LineCase{"a_version_code", {"A51xV"}, "", "A51xV", false, false, ""},
        LineCase{"only_the_first_code_counts", {"A51xV", "D12xV"}, "", "A51xV", false, false, ""},
        LineCase{"a_catalog_before_the_code",
                 {"--catalog", "/x/kd.INI", "A51xV"},
                 "/x/kd.INI",
                 "A51xV",
                 false,
                 false,
                 ""},
        LineCase{"a_catalog_with_equals_after_the_code",
                 {"A51xV", "--catalog=/x/kd.INI"},
                 "/x/kd.INI",
                 "A51xV",
                 false,
                 false,
                 ""},
        LineCase{"help", {"--help"}, "", "", true, false, ""},
        LineCase{"short_help", {"A51xV", "-h"}, "", "A51xV", true, false, ""},
        LineCase{"version_after_a_code", {"A51xV", "--version"}, "", "A51xV", false, true, ""},
        LineCase{"a_code_after_dashes_may_start_with_dashes",
                 {"--", "--x-V"},
                 "",
                 "--x-V",
                 false,
                 false,
                 ""},
        LineCase{"a_single_dash_argument_is_a_code", {"-51xV"}, "", "-51xV", false, false, ""},
        LineCase{"catalog_without_its_file",
                 {"--catalog"},
                 "",
                 "",
                 false,
                 false,
                 "--catalog needs a file name"},
        LineCase{"catalog_with_an_empty_file",
                 {"--catalog="},
                 "",
                 "",
                 false,
                 false,
                 "--catalog needs a file name"},
        LineCase{"an_unknown_option",
                 {"--catalgo", "x"},
                 "",
                 "",
                 false,
                 false,
                 "unknown option --catalgo"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The options are looked up as substrings, so the help's layout and wording may change freely.
// "--catalog FILE" also pins that the help shows the option taking a file.
TEST(CommandLineHelpTest, the_help_names_every_option) {
    const std::string help = forms::CommandLineHelp();
    for (const char* option : {"--catalog FILE", "--help", "--version", "ostra-cli"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

// The empty note for a catalog beside the program is what later leaves the title bare. A named
// catalog and one from the user's data give the same wording; the demo catalog alone gets the word
// "demo" in front.
TEST(CatalogNoteTest, names_a_catalog_that_is_not_beside_the_program) {
    using catalog::CatalogSource;
    EXPECT_EQ(forms::CatalogNote({"/a/ostra.INI", CatalogSource::kBesideProgram}), "");
    EXPECT_EQ(forms::CatalogNote({"/a/ostra.INI", CatalogSource::kNamed}), "catalog /a/ostra.INI");
    EXPECT_EQ(forms::CatalogNote({"/a/ostra.INI", CatalogSource::kUserData}),
              "catalog /a/ostra.INI");
    EXPECT_EQ(forms::CatalogNote({"/a/ostra.INI", CatalogSource::kInstalledDemo}),
              "demo catalog /a/ostra.INI");
}

// When the caption is what finds the program, it must stay exactly "BRELO Ostra", so the note
// moves to the foot: "catalog /a/ostra.INI" becomes "Showing the catalog /a/ostra.INI". Otherwise
// the note follows the name after a dash and the foot stays empty. Without a note both settings
// give the same title.
TEST(CatalogNoteTest, the_main_window_shows_the_note_in_its_caption_or_at_its_foot) {
    struct Case {
        const char* Note;
        bool CaptionFindsProgram;
        forms::MainWindowTitle Title;
    };
    const Case cases[] = {
        {"", false, {"BRELO Ostra", ""}},
        {"", true, {"BRELO Ostra", ""}},
        {"catalog /a/ostra.INI", false, {"BRELO Ostra \u2014 catalog /a/ostra.INI", ""}},
        {"catalog /a/ostra.INI", true, {"BRELO Ostra", "Showing the catalog /a/ostra.INI"}},
    };
    for (const Case& c : cases) {
        const forms::MainWindowTitle title = forms::MainTitle(c.Note, c.CaptionFindsProgram);
        // The note and the flag are added to the message because this loop runs as one test, and
        // the rows have no names to tell them apart.
        EXPECT_EQ(title.Caption, c.Title.Caption) << c.Note << " " << c.CaptionFindsProgram;
        EXPECT_EQ(title.FootNote, c.Title.FootNote) << c.Note << " " << c.CaptionFindsProgram;
    }
}

TEST(LocaleUpperTest, upper_cases_without_trimming_and_keeps_what_is_no_utf8) {
    EXPECT_EQ(forms::LocaleUpper("yEs"), "YES");
    // The spaces must survive, so a caller that compares the result with a word sees " JA " as
    // different from "JA".
    EXPECT_EQ(forms::LocaleUpper(" ja "), " JA ");
    EXPECT_EQ(forms::LocaleUpper(""), "");
    // The byte FF never occurs in UTF-8, yet it must come through unchanged while the letters
    // around it are raised. The escape ends before the z because z is no hex digit; a following
    // letter from a to f would be read as part of it.
    EXPECT_EQ(forms::LocaleUpper("a\xFFz"), "A\xFFZ");
    // A multi-byte character stays whole, whatever the locale makes of it.
    EXPECT_EQ(forms::LocaleUpper("\xF0\x9F\x98\x80x"), "\xF0\x9F\x98\x80X");
}

// Sets just the text and the verdict; whatever else InstalledVersion holds keeps its default.
InstalledVersion Reading(const std::string& installed, InstalledVerdict verdict) {
    InstalledVersion result;
    result.Installed = installed;
    result.Verdict = verdict;
    return result;
}

struct InstalledCase {
    const char* Name;
    friend void PrintTo(const InstalledCase& c, std::ostream* out) { *out << c.Name; }
    std::string Installed;
    InstalledVerdict Verdict;
    // The version pattern decides whether Installed is split. With "K71+V" the part from ",
    // Bootloader Version:" on is kept apart from the application's version; with "X1-VV" the same
    // words stay inside it.
    const char* Pattern;
    const char* Line;
};

class InstalledLineTest : public testing::TestWithParam<InstalledCase> {};

// The verdict belongs directly behind the application's version, not at the end of the line, where
// it would seem to judge the bootloader.
TEST_P(InstalledLineTest, the_verdict_follows_the_application_version_it_judges) {
    const InstalledCase& c = GetParam();
    EXPECT_EQ(forms::InstalledVersionLine(Reading(c.Installed, c.Verdict), c.Pattern), c.Line);
}

// In the first row the verdict lands between the date and the comma: "K71-V 2.3.0 (2023-11-02)" is
// followed by "(update available)", then by the bootloader's part. The parentheses already in the
// text must not disturb that. In the last row there is no version to judge, so "not recognised"
// stands in its place and without parentheses.
INSTANTIATE_TEST_SUITE_P(
    Readings, InstalledLineTest,
    testing::Values(
        InstalledCase{"with_a_bootloader",
                      "K71-V 2.3.0 (2023-11-02), Bootloader Version: K71*V 1.2 boot",
                      InstalledVerdict::kUpdateAvailable, "K71+V",
                      "Installed Version: K71-V 2.3.0 (2023-11-02) (update available), "
                      "Bootloader Version: K71*V 1.2 boot"},
        InstalledCase{"up_to_date_with_a_bootloader",
                      "K71-V 2.4.1, Bootloader Version: K71*V 1.2 boot",
                      InstalledVerdict::kUpToDate, "K71+V",
                      "Installed Version: K71-V 2.4.1 (up to date), Bootloader Version: K71*V "
                      "1.2 boot"},
        InstalledCase{"application_only", "RT2-V 3.0.2", InstalledVerdict::kUpToDate, "RT2-V",
                      "Installed Version: RT2-V 3.0.2 (up to date)"},
        // Without a bootloader pattern the text is the application's, whatever it says.
        InstalledCase{"application_text_that_looks_like_two", "X1-V 1, Bootloader Version: none",
                      InstalledVerdict::kNoFirmwareFile, "X1-VV",
                      "Installed Version: X1-V 1, Bootloader Version: none (no firmware file)"},
        InstalledCase{"not_recognised", "", InstalledVerdict::kNotRecognised, "K71+V",
                      "Installed Version: not recognised"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace ostra::formstest
