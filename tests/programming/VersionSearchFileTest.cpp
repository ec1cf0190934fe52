/*
 * Checks the version search on whole files, through the library call and through the command-line
 * program. A flash image with two version texts is written as Intel HEX or binary, and the pattern
 * selects which text comes back. The library call gives the empty text both when nothing fits and
 * when the file does not load. The command tells these apart by exit code and error output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programmer/HexWriter.h"
#include "programmer/RavaRava.h"
#include "programming/VersionSearch.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using namespace std::string_literals;
using test::TempDir;
using test::WriteFileText;

// An application text low in flash and the bootloader's text above 128 KiB.
std::vector<uint8_t> FirmwareImage() {
    std::vector<uint8_t> image(kFlashImageSize, 0xFF);
    // The s suffix keeps the zero inside the string, so it is copied into the image and ends the
    // text there.
    const std::string application = "KDF1-2.05\0"s;
    const std::string bootloader = "KDF*-0.9\0"s;
    std::copy(application.begin(), application.end(), image.begin() + 0x1234);
    std::copy(bootloader.begin(), bootloader.end(), image.begin() + 0x3F000);
    return image;
}

// Address 0x1234 fits in the 16 bits of a HEX data record, while 0x3F000 needs an extended address
// record as well.
TEST(FirmwareVersion, found_in_a_hex_file_above_64_KiB_and_below) {
    TempDir dir;
    const std::vector<uint8_t> image = FirmwareImage();
    const std::string file = (dir / "fw.hex").string();
    WriteIntelHexFile(file, image.data(), image.size());
    EXPECT_EQ(GetFirmwareVersion(file, "KDF+-"), "KDF1-2.05");
    EXPECT_EQ(GetFirmwareVersion(file, "KDF*-"), "KDF*-0.9");
}

TEST(FirmwareVersion, found_in_a_binary_file) {
    TempDir dir;
    const std::vector<uint8_t> image = FirmwareImage();
    // The first 0x2000 bytes include the application text at 0x1234 but not the bootloader text at
    // 0x3F000, so the second search finds nothing.
    WriteFileText(dir / "fw.bin", std::string(image.begin(), image.begin() + 0x2000));
    EXPECT_EQ(GetFirmwareVersion((dir / "fw.bin").string(), "KDF+-"), "KDF1-2.05");
    EXPECT_EQ(GetFirmwareVersion((dir / "fw.bin").string(), "KDF*-"), "");
}

// Name also becomes part of the test name, so it may hold only letters, digits and underscores.
struct NoVersionCase {
    const char* Name;
    const char* FileName;
    const char* Text;  // null: no such file; "/": a folder
};

// Without this operator GoogleTest would print the parameter as raw bytes.
std::ostream& operator<<(std::ostream& out, const NoVersionCase& c) {
    return out << c.Name;
}

class NoVersion : public testing::TestWithParam<NoVersionCase> {};

// The checksum row differs from the good record in the next row only by 89 in place of 88. That
// next row then selects segment 0x4000, which puts one byte at 0x40000. In the binary row each
// text breaks one rule: a wrong fifth character, a wrong third one, and a "*" marker.
TEST_P(NoVersion, gives_the_empty_text) {
    TempDir dir;
    const auto path = dir / GetParam().FileName;
    // A std::string must not be built from a null pointer, so the missing file gets an empty text
    // here and is told apart by the pointer below.
    const std::string text = GetParam().Text != nullptr ? GetParam().Text : "";
    if (text == "/") {
        std::filesystem::create_directory(path);
    } else if (GetParam().Text != nullptr) {
        WriteFileText(path, text);
    }
    EXPECT_EQ(GetFirmwareVersion(path.string(), "KDF+-"), "");
}

// Each file holds or points at the text "KDF1-" so only the failure can explain an empty result.
INSTANTIATE_TEST_SUITE_P(
    Files, NoVersion,
    testing::Values(NoVersionCase{"missing_file", "fw.hex", nullptr},
                    NoVersionCase{"folder", "fw.hex", "/"},
                    NoVersionCase{"bad_checksum", "fw.hex", ":054000004B4446312D89\n"},
                    NoVersionCase{"data_beyond_the_image", "fw.hex",
                                  ":054000004B4446312D88\n:020000024000BC\n:0100000011EE\n"},
                    NoVersionCase{"binary_without_a_fitting_text", "fw.bin",
                                  "KDF1+2.0 KDG1-2.0 KDF*-"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(VersionCommand, prints_the_version_text_an_empty_line_or_why_the_file_does_not_load) {
    TempDir dir;
    const std::vector<uint8_t> image = FirmwareImage();
    const std::string file = (dir / "fw.hex").string();
    WriteIntelHexFile(file, image.data(), image.size());

    auto found = test::RunProcess({OSTRA_CLI_PATH, "version", file, "KDF*-"});
    EXPECT_EQ(found.ExitCode, 0) << found.Err;
    EXPECT_EQ(found.Out, "KDF*-0.9\n");

    // A file that loads but has no fitting text is a success: exit code 0 and an empty line.
    auto none = test::RunProcess({OSTRA_CLI_PATH, "version", file, "KDZ+-"});
    EXPECT_EQ(none.ExitCode, 0) << none.Err;
    EXPECT_EQ(none.Out, "\n");

    // A file that cannot be loaded gives exit code 1 and nothing on standard output; the error
    // text names the file.
    auto missing = test::RunProcess({OSTRA_CLI_PATH, "version", file + ".gone", "KDF+-"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Out, "");
    EXPECT_NE(missing.Err.find(file + ".gone"), std::string::npos) << missing.Err;
}

}  // namespace
}  // namespace ostra
