/*
 * Runs the command-line tool as a process of its own and checks the output, error text and exit
 * code of its catalog, catalog --check and show commands. Some tests read the worked example,
 * others write a small catalog into a temporary folder so that its texts and line numbers are
 * known. Many compare the whole output, so a change of wording, order or spacing in the tool shows
 * up here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "catalog/CatalogFixture.h"
#include "catalog/CatalogSearch.h"
#include "platform/FileDigest.h"
#include "support/TestSupport.h"

namespace ostra::catalog {
namespace {

using ostra::test::ProcessResult;
using ostra::test::RunProcess;
using testing::HasSubstr;
using testing::Not;

// Takes the arguments alone and puts the tool's path in front, since RunProcess wants the whole
// command.
ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), OSTRA_CLI_PATH);
    return RunProcess(args);
}

// Initialised before the first test runs, so WorkedExamplePath cannot rely on anything a test sets
// up.
const std::string kCatalog = test::WorkedExamplePath();

// Item 7 stands under "File Not Found" because its firmware file is missing. The numbers are the
// catalog's own, so they may have gaps.
TEST(CatalogCommand, prints_each_group_with_its_items_indented) {
    const ProcessResult result = Cli({"catalog", "--catalog", kCatalog});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out,
              "Amplifiers\n"
              "  1 Amplifier main board\n"
              "Boards\n"
              "  2 Display board\n"
              "File Not Found\n"
              "  7 Tuner board\n");
}

// Item 7 has both version keys with empty values, so a reader of the JSON finds the same keys on
// each item. The confirmation text stays a list with one string per line.
TEST(CatalogCommand, prints_versions_and_the_confirmation_text_as_json) {
    // "version" is the catalog's pattern and "version_text" the text found, as show --json has
    // them.
    const ProcessResult result = Cli({"catalog", "--catalog", kCatalog, "--json"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out,
              "{\"groups\":["
              "{\"name\":\"Amplifiers\",\"items\":[{\"item\":1,\"name\":\"Amplifier main board\","
              "\"version\":\"A51+V\","
              "\"version_text\":\"A51-V 1.23, Bootloader Version: A51*V 0.9 boot\"}]},"
              "{\"name\":\"Boards\",\"items\":[{\"item\":2,\"name\":\"Display board\","
              "\"version\":\"D12-V\",\"version_text\":\"D12-V 2.0\"}]},"
              "{\"name\":\"File Not Found\",\"items\":[{\"item\":7,\"name\":\"Tuner board\","
              "\"version\":\"\",\"version_text\":\"\"}]}],"
              "\"confirmation\":[\"Switch the device off before you connect the programmer.\","
              "\"Do not disconnect anything while the device is being programmed.\"]}\n");
}

// Without the first check, the second would also pass if the production group were listed at all
// times.
TEST(CatalogCommand, lists_the_production_group_only_when_asked) {
    EXPECT_THAT(Cli({"catalog", "--catalog", kCatalog}).Out, Not(HasSubstr("Test adapter")));
    EXPECT_THAT(Cli({"catalog", "--catalog", kCatalog, "--production"}).Out,
                HasSubstr("production\n  5 Test adapter\n"));
}

TEST(CatalogCommand, reads_the_catalog_beside_the_tool_by_default) {
    const ostra::test::TempDir dir;
    // The tool is copied so that the folder beside it belongs to this test; with no --catalog
    // given it has to find the ostra.INI there.
    std::filesystem::copy_file(OSTRA_CLI_PATH, dir / "ostra-cli");
    std::filesystem::permissions(dir / "ostra-cli", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The item names neither a group nor a firmware file, and such an item is listed under "File
    // Not Found".
    ostra::test::WriteFileText(dir / "ostra.INI", "[ITEM_3]\r\nNAME=Beside the tool\r\n");
    const ProcessResult result = RunProcess({(dir / "ostra-cli").string(), "catalog"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "File Not Found\n  3 Beside the tool\n");
}

// An unpacked package: the tool in usr/bin, the demo in usr/share/ostra/demo, no catalog beside.
TEST(CatalogCommand, an_installed_tool_takes_the_users_catalog_else_the_installed_demo) {
    const ostra::test::TempDir dir;
    std::filesystem::create_directories(dir / "usr/bin");
    std::filesystem::create_directories(dir / "usr/share/ostra/demo");
    // The user's folders are placed inside the temporary one, and folders.Environment points the
    // tool at them, so a catalog of whoever runs the test does not change the result.
    const ostra::test::UserFolderSetup folders = ostra::test::UserFoldersIn(dir.path());
    std::filesystem::create_directories(folders.Data);
    const std::filesystem::path tool = dir / "usr/bin/ostra-cli";
    std::filesystem::copy_file(OSTRA_CLI_PATH, tool);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    ostra::test::WriteFileText(dir / "usr/share/ostra/demo/ostra.INI",
                               "[ITEM_1]\r\nNAME=Installed demo\r\n");
    ProcessResult result = RunProcess({tool.string(), "catalog"}, folders.Environment);
    // LooksForInstalledDemo decides which outcome is right: either the demo is listed, or the same
    // folders count as having no catalog and the tool fails.
    if (ostra::catalog::LooksForInstalledDemo()) {
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, "File Not Found\n  1 Installed demo\n");
    } else {
        EXPECT_EQ(result.ExitCode, 1) << result.Out;
        EXPECT_THAT(result.Err, HasSubstr("No catalog file at "));
    }

    // Now the user's catalog and the demo both exist. The exact output shows that the user's wins
    // and that the two are not merged, as the demo's item 1 is gone.
    ostra::test::WriteFileText(folders.Data / "ostra.INI", "[ITEM_2]\r\nNAME=My own\r\n");
    result = RunProcess({tool.string(), "catalog"}, folders.Environment);
    EXPECT_EQ(result.Out, "File Not Found\n  2 My own\n");
}

TEST(CatalogCommand, with_no_catalog_anywhere_it_says_where_it_looked) {
    const ostra::test::TempDir dir;
    std::filesystem::copy_file(OSTRA_CLI_PATH, dir / "ostra-cli");
    std::filesystem::permissions(dir / "ostra-cli", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The user's data folder gets no catalog here, and neither does the tool's own folder, so the
    // search runs through to its end.
    const ostra::test::UserFolderSetup folders = ostra::test::UserFoldersIn(dir.path());
    const ProcessResult result =
        RunProcess({(dir / "ostra-cli").string(), "catalog"}, folders.Environment);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_THAT(result.Err, HasSubstr((dir / "ostra.INI").string()));
    EXPECT_THAT(result.Err, HasSubstr((folders.Data / "ostra.INI").string()));
    // Only the end of the demo's path is compared, with the separators of the platform the test
    // runs on.
    const std::string demo =
        std::filesystem::path("share/ostra/demo/ostra.INI").make_preferred().string();
    if (ostra::catalog::LooksForInstalledDemo()) {
        EXPECT_THAT(result.Err, HasSubstr(demo));
    } else {
        EXPECT_THAT(result.Err, Not(HasSubstr(demo)));
    }
}

// The made-up locale is one the machine cannot have. The tool must still list the catalog and exit
// with 0 when the environment asks for it.
TEST(CatalogCommand, a_locale_the_machine_lacks_falls_back_to_the_classic_one) {
    const ProcessResult result =
        RunProcess({OSTRA_CLI_PATH, "catalog", "--catalog", kCatalog}, {{"LC_ALL", "xx_XX.UTF-8"}});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_THAT(result.Out, testing::StartsWith("Amplifiers\n  1 Amplifier main board\n"));
}

// A catalog named by --catalog is the only one tried: when it is missing the tool fails and names
// that path, and does not fall back to another catalog.
TEST(CatalogCommand, a_missing_catalog_is_reported) {
    const ProcessResult result = Cli({"catalog", "--catalog", "/nonexistent/ostra.INI"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_THAT(result.Err, HasSubstr("/nonexistent/ostra.INI"));
}

TEST(CatalogCommand, windows_1252_texts_are_shown_as_utf8) {
    // The firmware a.hex is supplied so that the item is listed under its own group; otherwise it
    // would move to "File Not Found" and the group's umlaut would go untested.
    const test::TempCatalog catalog(
        "[ITEM_1]\r\nNAME=Verst\xE4rker \x84neu\x93\r\nGROUP=Ger\xE4te\r\nFirmware=a.hex\r\n",
        {"a.hex"});
    // In Windows-1252, E4 is an a with umlaut and 84 and 93 are the German quotation marks. In
    // UTF-8 they become C3 A4, E2 80 9E and E2 80 9C.
    EXPECT_EQ(Cli({"catalog", "--catalog", catalog.Path()}).Out,
              "Ger\xC3\xA4te\n  1 Verst\xC3\xA4rker \xE2\x80\x9E"
              "neu\xE2\x80\x9C\n");
    EXPECT_THAT(Cli({"show", "1", "--catalog", catalog.Path(), "--json"}).Out,
                HasSubstr("\"name\":\"Verst\xC3\xA4rker \xE2\x80\x9E"
                          "neu\xE2\x80\x9C\""));
}

// The panel comes first, with the version text found in the firmware and the info lines; after a
// blank line follow the item's keys as the catalog has them. So Version=A51+V is the pattern,
// while the first line shows the text it matched.
TEST(ShowCommand, prints_the_info_panel_and_the_raw_fields) {
    const ProcessResult result = Cli({"show", "1", "--catalog", kCatalog});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out,
              "Application Version: A51-V 1.23, Bootloader Version: A51*V 0.9 boot\n"
              "Main controller of the amplifier.\n"
              "\n"
              "NAME=Amplifier main board\n"
              "GROUP=Amplifiers\n"
              "Version=A51+V\n"
              "Firmware=amp_main.hex\n"
              "Image=amp_main.jpg\n"
              "Homepage=https://support.example.com/amp-main\n"
              "Processor_1=ATmega644\n"
              "Fuse_Hi_1=0xD9\n"
              "Processor_2=ATmega644P\n"
              "Fuse_Hi_2=0xD8\n"
              "Speed_2=50\n");
}

// GROUP, Fuse_Ex_3 and Speed_3 are written without a value and still get a line; Version, Firmware
// and the other fuses are not in the catalog and get none. Processor_3 stands without a first or
// second, so variant numbers may have gaps. The catalog's lines end in a bare line feed, which
// must read like the pairs used elsewhere.
TEST(ShowCommand, lists_a_key_written_empty_and_leaves_out_a_missing_one) {
    const test::TempCatalog catalog(
        "[ITEM_4]\nNAME=Tester\nGROUP=\nProcessor_3=ATmega8\nFuse_Ex_3=\nSpeed_3=\n", {});
    const ProcessResult result = Cli({"show", "4", "--catalog", catalog.Path()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out,
              "Application Version: \n"
              "\n"
              "NAME=Tester\n"
              "GROUP=\n"
              "Processor_3=ATmega8\n"
              "Fuse_Ex_3=\n"
              "Speed_3=\n");
}

TEST(ShowCommand, prints_the_info_lines_of_the_language_asked_for) {
    const ProcessResult result = Cli({"show", "1", "--catalog", kCatalog, "--lang", "ge"});
    EXPECT_THAT(result.Out, HasSubstr("\nHauptcontroller des Verstaerkers.\n"));
    // Guards against both languages being printed together.
    EXPECT_THAT(result.Out, Not(HasSubstr("Main controller")));
}

TEST(ShowCommand, prints_the_raw_values_as_json) {
    const ProcessResult result = Cli({"show", "1", "--catalog", kCatalog, "--json"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The item has no SHA256 line, so "sha256" is empty, while "firmware_sha256" is worked out
    // from the file itself. The test computes that digest from the same file, so no digest is
    // written down here. Info lines come in both languages, and a fuse or speed the catalog lacks
    // is an empty string.
    EXPECT_EQ(result.Out,
              "{\"item\":1,\"name\":\"Amplifier main board\",\"group\":\"Amplifiers\","
              "\"version\":\"A51+V\",\"firmware\":\"amp_main.hex\",\"sha256\":\"\","
              "\"firmware_sha256\":\"" +
                  Sha256Text(ostra::test::ReadFileText(
                      ostra::test::TestDataPath("catalog/worked-example/Firmware/amp_main.hex"))) +
                  "\",\"image\":\"amp_main.jpg\","
                  "\"homepage\":\"https://support.example.com/amp-main\","
                  "\"info_en\":[\"Main controller of the amplifier.\"],"
                  "\"info_ge\":[\"Hauptcontroller des Verstaerkers.\"],"
                  "\"variants\":["
                  "{\"m\":1,\"processor\":\"ATmega644\",\"fuse_lo\":\"\",\"fuse_hi\":\"0xD9\","
                  "\"fuse_ex\":\"\",\"speed\":\"\"},"
                  "{\"m\":2,\"processor\":\"ATmega644P\",\"fuse_lo\":\"\",\"fuse_hi\":\"0xD8\","
                  "\"fuse_ex\":\"\",\"speed\":\"50\"}],"
                  "\"version_text\":\"A51-V 1.23, Bootloader Version: A51*V 0.9 boot\"}\n");
}

// All four numbers must end alike: exit code 1, one error line that repeats the number, and
// nothing on standard output.
TEST(ShowCommand, an_item_without_name_is_no_item) {
    for (const std::string item : {"8", "3", "0", "100"}) {
        const ProcessResult result = Cli({"show", item, "--catalog", kCatalog});
        EXPECT_EQ(result.ExitCode, 1) << item;
        EXPECT_EQ(result.Err, "no item " + item + "\n");
        EXPECT_EQ(result.Out, "");
    }
}

// For show, a missing firmware file is no failure: the version text is empty and the exit code
// stays 0. The check of the demo catalog below reports the same condition as a problem.
TEST(ShowCommand, an_item_with_a_missing_firmware_file_shows_an_empty_version) {
    const ProcessResult result = Cli({"show", "7", "--catalog", kCatalog});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_THAT(result.Out, testing::StartsWith("Application Version: \n\nNAME=Tuner board\n"));
}

// A catalog whose every item is right: a firmware with its version text, its digest, a picture.
class CleanCatalog {
  public:
    CleanCatalog() {
        std::filesystem::create_directory(dir_ / "Firmware");
        std::filesystem::create_directory(dir_ / "Images");
        // The file holds exactly kFirmware, the text whose digest Write puts into the SHA256 line,
        // so the two match until a test changes the file.
        ostra::test::WriteFileText(dir_ / "Firmware" / "board.bin", kFirmware);
        ostra::test::WriteFileText(dir_ / "Images" / "board.png", "\x89PNG picture");
        Write("");
    }

    // The catalog with one more line in its item.
    void Write(const std::string& extraLine) const {
        ostra::test::WriteFileText(Path(),
                                   "[ITEM_2]\r\n"
                                   "NAME=Board\r\n"
                                   "Version=BRD-V\r\n"
                                   "Firmware=board.bin\r\n"
                                   "SHA256=" +
                                       Sha256Text(kFirmware) +
                                       "\r\n"
                                       "Image=board.png\r\n"
                                       "Processor_1=ATmega644P\r\n" +
                                       extraLine);
    }

    std::string Path() const { return (dir_ / "ostra.INI").string(); }
    // As the tool names it: the catalog's folder, then "/Firmware/" and the catalog's value.
    std::string Firmware() const { return dir_.path().string() + "/Firmware/board.bin"; }

    // A hundred filler bytes, then the 9 characters that the pattern BRD-V has to find, then a
    // zero: 110 bytes. The zero is added as a character because one written inside the literal
    // would be lost in the joining.
    const std::string kFirmware = std::string(100, '\x0C') + "BRD-V 1.0" + '\0';

  private:
    ostra::test::TempDir dir_;
};

TEST(CatalogCheck, a_clean_catalog_passes_and_says_what_it_checked) {
    const CleanCatalog catalog;
    const ProcessResult result = Cli({"catalog", "--check", "--catalog", catalog.Path()});
    EXPECT_EQ(result.ExitCode, 0) << result.Out;
    // Counts of one are worded in the singular, "1 item" and "1 firmware file"; the demo catalog's
    // test covers "10 items".
    EXPECT_EQ(result.Out, "no problems in 1 item of " + catalog.Path() +
                              "; 1 firmware file checked against SHA256\n");
    EXPECT_EQ(result.Err, "");
}

TEST(CatalogCheck, each_problem_is_one_line_with_file_line_section_and_key_and_exit_1) {
    const CleanCatalog catalog;
    // E2 has none of the prefixes that mark a hexadecimal number, and as a decimal it is no number
    // either.
    catalog.Write("Fuse_Lo_1=E2\r\n");
    const ProcessResult result = Cli({"catalog", "--check", "--catalog", catalog.Path()});
    EXPECT_EQ(result.ExitCode, 1);
    // The place reads file, line, section, key. The summary still counts the firmware file, so a
    // problem in one key does not keep the digest from being checked.
    EXPECT_EQ(result.Out, catalog.Path() +
                              ":8: [ITEM_2] Fuse_Lo_1: Lo fuse 'E2' is not a number (decimal, or "
                              "hexadecimal after $, x or 0x)\n"
                              "1 problem in 1 item of " +
                              catalog.Path() + "; 1 firmware file checked against SHA256\n");
}

TEST(CatalogCheck, lists_exactly_the_demo_catalogs_one_deliberate_problem) {
    const std::string demo = std::string(OSTRA_DEMO_FOLDER) + "/ostra.INI";
    // The line is looked up in the demo catalog and not fixed here, so lines can be added above
    // the entry without breaking the test.
    int line = 0;
    std::ifstream in(demo);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // tests what the line begins with and ignores a carriage return at its end.
        if (text.rfind("Firmware=rt2_remote.hex", 0) == 0) {
            line = n;
        }
    }
    // Lines are counted from 1, so 0 means the entry was not found, and the comparison below would
    // have no line to name.
    ASSERT_NE(line, 0);
    const ProcessResult result = Cli({"catalog", "--check", "--catalog", demo});
    EXPECT_EQ(result.ExitCode, 1);
    // The whole output is compared, so a second problem in the demo catalog would fail the test
    // too.
    EXPECT_EQ(result.Out, demo + ":" + std::to_string(line) +
                              ": [ITEM_4] Firmware: " + std::string(OSTRA_DEMO_FOLDER) +
                              "/Firmware/rt2_remote.hex does not exist: the item is listed under "
                              "\"File Not Found\"\n"
                              "1 problem in 10 items of " +
                              demo + "\n");
}

TEST(CatalogCheck, json_gives_the_problems_and_every_firmware_digest) {
    const CleanCatalog catalog;
    catalog.Write("Homepage=www.example.com\r\n");
    const ProcessResult result = Cli({"catalog", "--check", "--json", "--catalog", catalog.Path()});
    EXPECT_EQ(result.ExitCode, 1);
    // Output that is not valid JSON makes parse throw, which fails the test.
    const nlohmann::json json = nlohmann::json::parse(result.Out);
    EXPECT_EQ(json["catalog"], catalog.Path());
    EXPECT_EQ(json["items"], 1);
    // An assertion that stops the test, because the next check reads the first problem and needs
    // it to exist.
    ASSERT_EQ(json["problems"].size(), 1u);
    EXPECT_EQ(json["problems"][0],
              nlohmann::json({{"file", catalog.Path()},
                              {"line", 8},
                              {"section", "ITEM_2"},
                              {"key", "Homepage"},
                              {"message",
                               "'www.example.com' is not an http:// or https:// "
                               "address"}}));
    // The file matches its SHA256 line, so both digests are equal. The entry is there although the
    // item's Homepage is wrong.
    EXPECT_EQ(json["firmware"],
              nlohmann::json::array({{{"item", 2},
                                      {"file", catalog.Firmware()},
                                      {"sha256", Sha256Text(catalog.kFirmware)},
                                      {"firmware_sha256", Sha256Text(catalog.kFirmware)}}}));
}

TEST(ShowCommand, shows_the_items_sha256_and_whether_the_file_matches_it) {
    const CleanCatalog catalog;
    const std::string digest = Sha256Text(catalog.kFirmware);
    ProcessResult result = Cli({"show", "2", "--catalog", catalog.Path()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The result of the comparison comes straight after the SHA256 line and before the next key.
    EXPECT_THAT(result.Out, HasSubstr("Firmware=board.bin\nSHA256=" + digest + "\nSHA256 matches " +
                                      catalog.Firmware() + "\nImage=board.png\n"));

    // Only the file changes. The catalog keeps the old digest, so the two now differ.
    ostra::test::WriteFileText(catalog.Firmware(), "a later build");
    result = Cli({"show", "2", "--catalog", catalog.Path()});
    EXPECT_THAT(result.Out,
                HasSubstr("SHA256 does not match " + catalog.Firmware() + ", whose SHA-256 is " +
                          Sha256Text("a later build") + ": a run refuses the item\n"));
    const nlohmann::json json =
        nlohmann::json::parse(Cli({"show", "2", "--catalog", catalog.Path(), "--json"}).Out);
    // "sha256" is what the catalog states and "firmware_sha256" what the file has now, so a reader
    // of the JSON can compare them.
    EXPECT_EQ(json["sha256"], digest);
    EXPECT_EQ(json["firmware_sha256"], Sha256Text("a later build"));
}

}  // namespace
}  // namespace ostra::catalog
