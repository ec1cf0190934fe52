/*
 * Checks the HEX text made from bytes in memory. Small inputs are compared with the exact text;
 * larger ones are split into lines whose fields are decoded here, or are loaded back through
 * ParseIntelHex and compared with the original bytes. The file tests at the end check that
 * WriteIntelHexFile writes the same text and reports a path it cannot write.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "programmer/HexWriter.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

// The same seed gives the same bytes in every run.
std::vector<uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(generator());
    }
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline cuts at the LF only, so a proper CR LF ending leaves a CR at the end of the
        // line, which is then taken off.
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "line without CR LF: " << line;
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads the byte at the given index after the colon: 0 is the count, 1 and 2 the offset, 3 the
// type, and data starts at 4. In ":02001000AABB89" index 4 takes the characters at 9 and 10, "AA",
// and gives 170.
unsigned Field(const std::string& line, std::size_t index) {
    return static_cast<unsigned>(std::stoul(line.substr(1 + index * 2, 2), nullptr, 16));
}

TEST(HexWriter, writes_the_well_known_record_and_an_end_record) {
    const uint8_t data[] = {0xAA, 0xBB};
    EXPECT_EQ(FormatIntelHex(data, 2, 0x10), ":02001000AABB89\r\n:00000001FF\r\n");
}

TEST(HexWriter, nothing_to_write_gives_only_the_end_record) {
    // A null pointer is accepted as long as the count is 0.
    EXPECT_EQ(FormatIntelHex(nullptr, 0), ":00000001FF\r\n");
}

TEST(HexWriter, data_above_64_KiB_follows_a_linear_base_record) {
    const uint8_t data[] = {0x55};
    EXPECT_EQ(FormatIntelHex(data, 1, 0x10000),
              ":020000040001F9\r\n:0100000055AA\r\n:00000001FF\r\n");
}

// Other readers wrap a record's offset at 64 KiB, so the writer must split there.
TEST(HexWriter, records_hold_at_most_32_bytes_and_never_cross_64_KiB) {
    const std::vector<uint8_t> data = RandomBytes(0x30000, 1);
    // The data runs from 0x7FF0 to 0x37FF0 and crosses three 64 KiB limits. The start is chosen so
    // that rows of 32 do not line up with them: the row at 0xFFF0 has room for only 16 bytes.
    const std::vector<std::string> lines = Lines(FormatIntelHex(data.data(), data.size(), 0x7FF0));
    unsigned upper = 0;
    std::vector<unsigned> bases;
    for (const std::string& line : lines) {
        ASSERT_EQ(line[0], ':');
        const unsigned count = Field(line, 0);
        const unsigned offset = Field(line, 1) * 256 + Field(line, 2);
        const unsigned type = Field(line, 3);
        // 11 characters are fixed: the colon, two for the count, four for the offset, two for the
        // type and two for the checksum.
        ASSERT_EQ(line.size(), 11 + count * 2) << line;
        if (type == 4) {
            upper = Field(line, 4) * 256 + Field(line, 5);
            bases.push_back(upper);
        } else if (type == 0) {
            EXPECT_LE(count, 32u) << line;
            EXPECT_LE(offset + count, 0x10000u)
                << "crosses 64 KiB in base " << upper << ": " << line;
        }
    }
    // Base 0 is missing because readers start there, so the first 64 KiB need no base record.
    EXPECT_EQ(bases, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(lines.back(), ":00000001FF");
}

TEST(HexWriter, a_whole_image_loads_back_unchanged) {
    const std::vector<uint8_t> data = RandomBytes(kFlashImageSize, 2);
    std::vector<uint8_t> loaded(kFlashImageSize);
    EXPECT_EQ(
        ParseIntelHex(FormatIntelHex(data.data(), data.size()), loaded.data(), kFlashImageSize),
        kFlashImageSize);
    EXPECT_EQ(loaded, data);
}

TEST(HexWriter, a_region_across_64_KiB_loads_back_at_its_address) {
    const std::vector<uint8_t> data = RandomBytes(1000, 3);
    // 256 bytes below 0x20000, so the 1000 bytes span two bases and end at 0x202E8.
    const uint32_t base = 0x1FF00;
    std::vector<uint8_t> loaded(kFlashImageSize);
    EXPECT_EQ(ParseIntelHex(FormatIntelHex(data.data(), data.size(), base), loaded.data(),
                            kFlashImageSize),
              static_cast<int32_t>(base + data.size()));
    EXPECT_EQ(std::vector<uint8_t>(loaded.begin() + base, loaded.begin() + base + data.size()),
              data);
    // The neighbours on both sides must be blank, which shows that no byte was written outside the
    // region.
    EXPECT_EQ(loaded[base - 1], 0xFF);
    EXPECT_EQ(loaded[base + data.size()], 0xFF);
}

TEST(HexWriter, shorter_records_when_asked) {
    const std::vector<uint8_t> data = RandomBytes(40, 4);
    const std::vector<std::string> lines = Lines(FormatIntelHex(data.data(), data.size(), 0, 16));
    // 40 bytes in rows of 16 make records of 16, 16 and 8 bytes, plus the end record.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Field(lines[0], 0), 16u);
    EXPECT_EQ(Field(lines[2], 0), 8u);
}

TEST(HexWriter, refuses_what_intel_hex_cannot_hold) {
    const uint8_t data[2] = {};
    // The second byte would need address 0x100000000, which 32 bits cannot hold; a single byte at
    // 0xFFFFFFFF still fits. The record length must be 1 to 255, as the count field is one byte.
    EXPECT_THROW(FormatIntelHex(data, 2, 0xFFFFFFFF), std::invalid_argument);
    EXPECT_THROW(FormatIntelHex(data, 2, 0, 0), std::invalid_argument);
    EXPECT_THROW(FormatIntelHex(data, 2, 0, 256), std::invalid_argument);
    EXPECT_NO_THROW(FormatIntelHex(data, 1, 0xFFFFFFFF));
}

TEST(HexWriter, a_file_that_cannot_be_written_raises_with_its_name) {
    test::TempDir dir;
    const uint8_t data[1] = {};
    const std::string path = (dir / "missing" / "out.hex").string();
    try {
        WriteIntelHexFile(path, data, 1);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
}

TEST(HexWriter, a_file_holds_the_formatted_text) {
    test::TempDir dir;
    const std::vector<uint8_t> data = RandomBytes(100, 5);
    // The base differs from 0 to show that it reaches the formatter.
    WriteIntelHexFile((dir / "out.hex").string(), data.data(), data.size(), 0x20000);
    EXPECT_EQ(test::ReadFileText(dir / "out.hex"),
              FormatIntelHex(data.data(), data.size(), 0x20000));
}

}  // namespace
}  // namespace ostra
