/*
 * Loads files from a temporary folder, through TRavaRava's LoadFlashFile and through LoadHexFile
 * and LoadBinFile directly. The tests cover how the file name picks the loader, how short, long
 * and empty binaries fill the image, and how errors in the content differ from files that cannot
 * be read: the first raise EProgError, the second FirmwareFileError. Images are often filled with
 * other values before a load, so that blank bytes afterwards must come from the loader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programmer/FirmwareLoader.h"
#include "programmer/ProgError.h"
#include "programmer/RavaRava.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::TempDir;
using test::WriteFileText;

// Read as HEX this stores 0xAA at 0x10 and gives 18; read as binary it gives 15.
constexpr char kOneRecord[] = ":02001000AABB89";

// A repeatable pattern in which bytes 256 places apart differ, thanks to the i / 251 term: byte 0
// is 0 and byte 256 is 1. A block copied to the wrong place would therefore be noticed.
std::string Bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// True if every byte from the given index to the end of the image is 0xFF; index 0 checks the
// whole image.
bool AllBlankFrom(const std::array<uint8_t, kFlashImageSize>& image, std::size_t from) {
    return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(from), image.end(),
                       [](uint8_t b) { return b == 0xFF; });
}

struct NameCase {
    const char* FileName;
    // Whether the name must lead to the binary loader; otherwise the file is read as HEX.
    bool Binary;
};

class FileKind : public testing::TestWithParam<NameCase> {};

TEST_P(FileKind, the_extension_alone_picks_the_loader) {
    TempDir dir;
    const auto path = dir / GetParam().FileName;
    // The content is the same for every name, and the size tells which loader ran: 15 for the
    // characters of the text, 18 for the end of the bytes it describes.
    WriteFileText(path, kOneRecord);
    auto link = std::make_unique<TRavaRava>();
    const int32_t size = link->LoadFlashFile(path.string());
    if (GetParam().Binary) {
        EXPECT_EQ(size, 15);
        EXPECT_EQ(link->FlashImage()[0], ':');
    } else {
        EXPECT_EQ(size, 18);
        EXPECT_EQ(link->FlashImage()[0x10], 0xAA);
    }
}

// Only the last extension counts, in upper or lower case: a.hex.bin is binary and image.bin.hex is
// not. An unknown extension, or none, means HEX.
INSTANTIATE_TEST_SUITE_P(Names, FileKind,
                         testing::Values(NameCase{"image.bin", true}, NameCase{"image.BIN", true},
                                         NameCase{"image.Bin", true}, NameCase{"a.hex.bin", true},
                                         NameCase{"image.hex", false}, NameCase{"image.HEX", false},
                                         NameCase{"image.txt", false}, NameCase{"image", false},
                                         NameCase{"image.bin.hex", false},
                                         NameCase{"image.binary", false}),
                         [](const auto& info) {
                             std::string name = info.param.FileName;
                             // GoogleTest allows no dots in a test name. image.bin and image.BIN
                             // remain distinct because their case is kept.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(BinaryFile, a_short_file_fills_the_front_and_leaves_the_rest_blank) {
    TempDir dir;
    const std::string bytes = Bytes(1000);
    WriteFileText(dir / "fw.bin", bytes);
    auto link = std::make_unique<TRavaRava>();
    // Zeros first, so the blank rest checked below proves that the loader fills it.
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0x00));
    EXPECT_EQ(link->LoadFlashFile((dir / "fw.bin").string()), 1000);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), link->FlashImage().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    EXPECT_TRUE(AllBlankFrom(link->FlashImage(), 1000));
}

TEST(BinaryFile, a_file_longer_than_the_image_is_cut_without_an_error) {
    TempDir dir;
    // More than the 262144 bytes of the image; the last 37856 are dropped, and the size returned
    // is the image's, not the file's.
    const std::string bytes = Bytes(300000);
    WriteFileText(dir / "fw.bin", bytes);
    auto link = std::make_unique<TRavaRava>();
    EXPECT_EQ(link->LoadFlashFile((dir / "fw.bin").string()), kFlashImageSize);
    EXPECT_TRUE(std::equal(link->FlashImage().begin(), link->FlashImage().end(), bytes.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
}

TEST(BinaryFile, an_empty_file_blanks_an_image_that_held_an_earlier_load) {
    TempDir dir;
    WriteFileText(dir / "full.bin", Bytes(300000));
    WriteFileText(dir / "empty.bin", "");
    auto link = std::make_unique<TRavaRava>();
    // Fills the whole image, so anything the second load failed to clear would still be there.
    link->LoadFlashFile((dir / "full.bin").string());
    EXPECT_EQ(link->LoadFlashFile((dir / "empty.bin").string()), 0);
    EXPECT_TRUE(AllBlankFrom(link->FlashImage(), 0));
}

TEST(BinaryFile, nothing_is_written_outside_the_capacity) {
    TempDir dir;
    WriteFileText(dir / "fw.bin", Bytes(20));
    // Twice the capacity passed to the loader. The file has 20 bytes, and its byte 16 is 112, so a
    // write past the limit would change the zero checked below.
    std::vector<uint8_t> destination(32, 0x00);
    EXPECT_EQ(LoadBinFile((dir / "fw.bin").string(), destination.data(), 16), 16);
    EXPECT_EQ(destination[15], static_cast<uint8_t>(Bytes(20)[15]));
    EXPECT_EQ(destination[16], 0x00);
}

TEST(HexFile, a_file_loads_like_its_text) {
    TempDir dir;
    WriteFileText(dir / "fw.hex", ":020000021000EC\r\n:0100000055AA\r\n:00000001FF\r\n");
    auto link = std::make_unique<TRavaRava>();
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0x00));
    // Segment base 0x1000 puts the byte at 0x10000. The size is 0x10001, and the 64 KiB below it
    // are blank rather than left at zero.
    EXPECT_EQ(link->LoadFlashFile((dir / "fw.hex").string()), 0x10001);
    EXPECT_EQ(link->FlashImage()[0x10000], 0x55);
    EXPECT_EQ(link->FlashImage()[0], 0xFF);
    EXPECT_TRUE(AllBlankFrom(link->FlashImage(), 0x10001));
}

TEST(HexFile, a_bad_checksum_in_a_file_raises_code_1) {
    TempDir dir;
    WriteFileText(dir / "fw.hex", ":02001000AABB88\n");
    auto link = std::make_unique<TRavaRava>();
    try {
        link->LoadFlashFile((dir / "fw.hex").string());
        FAIL() << "no error raised";
    } catch (const EProgError& error) {
        // An error in the content reaches the caller of LoadFlashFile as the parser's EProgError,
        // with its code.
        EXPECT_EQ(error.Code, kBadChecksum);
    }
}

using Loader = std::function<int32_t(const std::string&)>;

struct UnopenableCase {
    const char* Name;
    // Prepares the case in the folder given and returns the path to load. It is a function because
    // the temporary folder exists only while the test runs.
    std::function<std::filesystem::path(const TempDir&)> Make;
};

std::ostream& operator<<(std::ostream& out, const UnopenableCase& c) {
    return out << c.Name;
}

class Unopenable : public testing::TestWithParam<UnopenableCase> {};

// Each loader must refuse the file with its own failure, never hand back a blank image.
TEST_P(Unopenable, every_loader_raises_a_file_error_naming_the_file) {
    TempDir dir;
    const std::string path = GetParam().Make(dir).string();
    auto link = std::make_unique<TRavaRava>();
    // Outlives the list of loaders below, whose lambdas hold it and link by reference.
    std::vector<uint8_t> image(kFlashImageSize);
    const std::vector<std::pair<const char*, Loader>> loaders = {
        {"LoadFlashFile", [&](const std::string& p) { return link->LoadFlashFile(p); }},
        {"LoadHexFile",
         [&](const std::string& p) { return LoadHexFile(p, image.data(), kFlashImageSize); }},
        {"LoadBinFile",
         [&](const std::string& p) { return LoadBinFile(p, image.data(), kFlashImageSize); }},
    };
    for (const auto& [name, load] : loaders) {
        try {
            load(path);
            // ADD_FAILURE does not leave the function, so the remaining loaders are still tried.
            ADD_FAILURE() << name << " loaded " << path;
        } catch (const FirmwareFileError& error) {
            // rfind from position 0 tests for a prefix. The reason after the second colon is left
            // open.
            EXPECT_EQ(
                std::string(error.what()).rfind("Cannot open firmware file " + path + ": ", 0), 0u)
                << name << ": " << error.what();
        }
    }
}

// The folders matter because on Linux a folder can be opened for reading and fails only when it is
// read. A loader that checked just the opening could take it for an empty file and return a blank
// image.
INSTANTIATE_TEST_SUITE_P(
    Files, Unopenable,
    testing::Values(UnopenableCase{"missing_hex", [](const TempDir& d) { return d / "no.hex"; }},
                    UnopenableCase{"missing_bin", [](const TempDir& d) { return d / "no.bin"; }},
                    UnopenableCase{"folder_named_like_hex",
                                   [](const TempDir& d) {
                                       std::filesystem::create_directory(d / "fw.hex");
                                       return d / "fw.hex";
                                   }},
                    UnopenableCase{"folder_named_like_bin",
                                   [](const TempDir& d) {
                                       std::filesystem::create_directory(d / "fw.bin");
                                       return d / "fw.bin";
                                   }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HexFile, a_file_far_too_large_for_firmware_is_refused_unread) {
    TempDir dir;
    WriteFileText(dir / "fw.hex", "");
    // One byte over 64 MiB, all zeros. The parser skips text outside records, so without a limit
    // on the size this file would load as a blank image instead of raising an error.
    std::filesystem::resize_file(dir / "fw.hex", (64u << 20) + 1);  // sparse: nothing to write
    auto link = std::make_unique<TRavaRava>();
    EXPECT_THROW(link->LoadFlashFile((dir / "fw.hex").string()), FirmwareFileError);
}

}  // namespace
}  // namespace ostra
