/*
 * Runs the command-line program as a child process and checks its exit code, its output and the
 * file it writes. One table of broken files drives both the image and the version command, so the
 * two must agree on the reason for a failure. The later tests bring in outside converters: a
 * generated binary is turned into HEX by a tool and loaded here, or written as HEX here and read
 * back by srec_cat. A test whose tool is not found on the PATH is skipped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileDigest.h"
#include "programmer/HexWriter.h"
#include "programmer/RavaRava.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::ReadFileText;
using test::RunProcess;
using test::TempDir;
using test::WriteFileText;

// Over 64 KiB, so converters must emit base records; with blank and zero runs inside.
std::string FirmwareBytes() {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 generator(7);
    // 150001 is 0x249F1, so the data crosses both 0x10000 and 0x20000, and one byte is left over
    // after the last full row of 16.
    std::string bytes(150001, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(generator());
    }
    // Blank from 0x8000 to 0xAFFF and zero from 0x12000 to 0x120FF. A tool or loader that drops or
    // confuses such runs would shift or change the bytes around them.
    std::fill_n(bytes.begin() + 0x8000, 0x3000, '\xFF');
    std::fill_n(bytes.begin() + 0x12000, 0x100, '\0');
    return bytes;
}

// Gives the image expected after loading: the data at the front and 0xFF up to the full flash
// size. The argument is a copy, so the caller keeps the unpadded bytes.
std::string Padded(std::string bytes) {
    bytes.resize(kFlashImageSize, '\xFF');
    return bytes;
}

// Walks the PATH folders in order and returns the first regular file with an execute bit set, or
// an empty string, which the callers take as a reason to skip.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code error;
        // The overload with an error code does not throw for a folder that is missing or closed to
        // us; the status is then no regular file and the search goes on.
        const auto status = std::filesystem::status(candidate, error);
        const auto executable = std::filesystem::perms::owner_exec |
                                std::filesystem::perms::group_exec |
                                std::filesystem::perms::others_exec;
        if (std::filesystem::is_regular_file(status) &&
            (status.permissions() & executable) != std::filesystem::perms::none) {
            return candidate.string();
        }
    }
    return {};
}

TEST(ImageCommand, prints_the_loaded_size_and_writes_the_whole_image) {
    TempDir dir;
    // The first record sets the segment base 0x1000, which is 0x1000 * 16 = 0x10000, and the
    // second puts 0x55 at offset 0. The highest end is therefore 0x10001, the 65537 expected
    // below, although only one byte was loaded.
    WriteFileText(dir / "fw.hex", ":020000021000EC\n:0100000055AA\n:00000001FF\n");
    const auto result = RunProcess(
        {OSTRA_CLI_PATH, "image", (dir / "fw.hex").string(), "-o", (dir / "out.bin").string()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The digest is of the file's bytes, ready to be copied into the catalog.
    EXPECT_EQ(result.Out, "65537\nSHA256=" + Sha256Text(ReadFileText(dir / "fw.hex")) + "\n");
    // The file written is the full flash size whatever the loaded size is, with 0xFF wherever no
    // record put a byte.
    std::string expected(kFlashImageSize, '\xFF');
    expected[0x10000] = 0x55;
    EXPECT_EQ(ReadFileText(dir / "out.bin"), expected);
}

// One broken file and the reason expected for it. Message need only occur somewhere in the error
// output, so the folder in front of the file name does not matter.
struct FailingFile {
    // Also steers the version test, which treats names starting with "no_data" differently, so
    // keep that prefix for files that load but hold no data.
    const char* Name;
    const char* Text;  // null: the file does not exist
    const char* Message;
};

class ImageCommandFails : public testing::TestWithParam<FailingFile> {};

TEST_P(ImageCommandFails, prints_the_reason_writes_nothing_and_exits_1) {
    TempDir dir;
    const std::string file = (dir / "fw.hex").string();
    if (GetParam().Text != nullptr) {
        WriteFileText(file, GetParam().Text);
    }
    const auto result =
        RunProcess({OSTRA_CLI_PATH, "image", file, "-o", (dir / "out.bin").string()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find(GetParam().Message), std::string::npos) << result.Err;
    // A failed run must not leave a file behind that could be taken for a finished image.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

// A file that does not load is a failure for the version search too; one that loads but holds
// no fitting text is an empty answer.
TEST_P(ImageCommandFails, makes_the_version_search_fail_with_the_same_reason) {
    TempDir dir;
    const std::string file = (dir / "fw.hex").string();
    if (GetParam().Text != nullptr) {
        WriteFileText(file, GetParam().Text);
    }
    const auto result = RunProcess({OSTRA_CLI_PATH, "version", file, "A51xV"});
    // These files make the image command exit with 1, but the version search reads them without an
    // error and prints just a line break.
    if (std::string(GetParam().Name).starts_with("no_data")) {
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Out, "\n");
        return;
    }
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find(GetParam().Message), std::string::npos) << result.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageCommandFails,
    testing::Values(
        FailingFile{"bad_checksum", ":02001000AABB88\n", "fw.hex line 1: bad checksum"},
        FailingFile{"bad_checksum_further_down", ":02001000AABB89\r\n\r\n:02001200AABB88\r\n",
                    "fw.hex line 3: bad checksum"},
        FailingFile{"cut_short", ":02001000AA", "fw.hex line 1: record cut short"},
        FailingFile{"no_hex_digit", ":02001000AXBB89\n", "fw.hex line 1: not a hexadecimal number"},
        FailingFile{"beyond_the_image", ":020000024000BC\n:0100000011EE\n",
                    "fw.hex line 2: data at address 0x40000, beyond the image of 0x40000 bytes"},
        FailingFile{"missing", nullptr, "Cannot open firmware file "},
        FailingFile{"no_data_at_all", "", "fw.hex holds no firmware data"},
        FailingFile{"no_data_in_text", "release notes\n:00000001FF\n",
                    "fw.hex holds no firmware data"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct Converter {
    const char* Name;
    const char* Program;
    // Arguments that turn in.bin into out.hex.
    std::vector<std::string> Arguments;
};

// Lets GoogleTest print the tool's name for a failing parameter instead of a dump of the struct's
// bytes.
std::ostream& operator<<(std::ostream& out, const Converter& c) {
    return out << c.Name;
}

class ConvertedFile : public testing::TestWithParam<Converter> {};

TEST_P(ConvertedFile, loads_to_the_binary_padded_with_blanks) {
    const std::string program = FindProgram(GetParam().Program);
    if (program.empty()) {
        GTEST_SKIP() << GetParam().Program << " is not installed";
    }
    TempDir dir;
    const std::string bytes = FirmwareBytes();
    WriteFileText(dir / "in.bin", bytes);
    std::vector<std::string> convert{program};
    // IN and OUT stand for paths that exist only once the test has its temporary folder; other
    // arguments pass through unchanged.
    for (const std::string& argument : GetParam().Arguments) {
        convert.push_back(argument == "IN"    ? (dir / "in.bin").string()
                          : argument == "OUT" ? (dir / "out.hex").string()
                                              : argument);
    }
    const auto converted = RunProcess(convert);
    ASSERT_EQ(converted.ExitCode, 0) << converted.Err;

    const auto result = RunProcess(
        {OSTRA_CLI_PATH, "image", (dir / "out.hex").string(), "-o", (dir / "image.bin").string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // The size must be that of the unpadded binary, while the digest is of the HEX file that was
    // loaded.
    EXPECT_EQ(result.Out, std::to_string(bytes.size()) +
                              "\nSHA256=" + Sha256Text(ReadFileText(dir / "out.hex")) + "\n");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 256 KiB.
    EXPECT_TRUE(ReadFileText(dir / "image.bin") == Padded(bytes));
}

// Name and Program are separate because a test name may hold only letters, digits and underscores,
// which rules out the dash in avr-objcopy.
INSTANTIATE_TEST_SUITE_P(
    Tools, ConvertedFile,
    testing::Values(
        // srec_cat writes extended linear (04) base records.
        Converter{"srec_cat", "srec_cat", {"IN", "-binary", "-o", "OUT", "-intel"}},
        // objcopy writes extended segment (02) base records.
        Converter{"avr_objcopy", "avr-objcopy", {"-I", "binary", "-O", "ihex", "IN", "OUT"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The opposite direction: our writer's output is judged by a reader that shares no code with it,
// so an error made alike in our writer and our parser would still show.
TEST(WrittenHex, reads_back_through_srec_cat_as_the_same_bytes) {
    const std::string program = FindProgram("srec_cat");
    if (program.empty()) {
        GTEST_SKIP() << "srec_cat is not installed";
    }
    TempDir dir;
    const std::string bytes = FirmwareBytes();
    WriteIntelHexFile((dir / "out.hex").string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                      bytes.size());
    const auto result = RunProcess({program, (dir / "out.hex").string(), "-intel", "-o",
                                    (dir / "back.bin").string(), "-binary"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_TRUE(ReadFileText(dir / "back.bin") == bytes);
}

}  // namespace
}  // namespace ostra
