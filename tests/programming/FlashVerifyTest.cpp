// Verify compares the whole flash with the image a run would write, blank blocks included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "programmer/FirmwareLoader.h"
#include "programming/FlashVerify.h"
#include "programming/RunChecks.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;
using ::testing::ElementsAre;

// 3000 bytes of firmware: the image a run writes is these, then 0xFF to the flash's end.
std::string Firmware() {
    // Only the low byte of each value is kept, so the firmware itself contains some 0xFF bytes,
    // for example at 0x0824.
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    return bytes;
}

class FlashVerifyTest : public ::testing::Test {
  protected:
    // Puts the chip in the state a successful run would leave: the whole flash is blanked first,
    // then the firmware is copied over its start. Tests that want a mismatch change the flash
    // afterwards.
    FlashVerifyTest() {
        test::WriteFileText(dir / "fw.bin", Firmware());
        const std::string firmware = Firmware();
        std::vector<uint8_t>& flash = ports.Target().Flash();
        std::fill(flash.begin(), flash.end(), 0xFF);
        std::copy(firmware.begin(), firmware.end(), flash.begin());
    }

    FlashComparison Verify() { return VerifyFlash(ports, "SIM", (dir / "fw.bin").string()); }

    TempDir dir;
    SimOpener ports{"ATmega644P"};
};

TEST_F(FlashVerifyTest, a_chip_programmed_with_the_file_matches_and_is_left_as_it_was) {
    // A copy, not a reference; otherwise the later comparison would set the flash against itself.
    const std::vector<uint8_t> before = ports.Target().Flash();
    const FlashComparison comparison = Verify();
    EXPECT_TRUE(comparison.Matches());
    EXPECT_EQ(comparison.Chip, "ATmega644P");
    EXPECT_EQ(comparison.ImageSize, 3000);
    EXPECT_EQ(comparison.FlashSize, 65536);
    EXPECT_TRUE(comparison.Dump.empty());
    EXPECT_EQ(ports.Target().Flash(), before);
    const std::string& commands = ports.Log().Commands();
    // Each R command covers 32 bytes, so 2048 of them read the whole flash, not just the 3000
    // bytes that came from the file.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 'R'), 65536 / 32);
    EXPECT_EQ(commands.back(), 'D');
}

// One flipped byte and what the comparison should report for it. Block is Address rounded down to
// a multiple of 32, so 0x0821 belongs to block 0x0820.
struct ChangedByte {
    const char* Name;
    uint32_t Address;
    int32_t Block;
    const char* WrittenLine;  // the dump's line with the changed byte, from the image
    const char* ReadLine;     // and from the chip
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChangedByte. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ChangedByte& c, std::ostream* os) {
    *os << c.Name;
}

class ChangedByteTest : public FlashVerifyTest,
                        public ::testing::WithParamInterface<ChangedByte> {};

TEST_P(ChangedByteTest, one_changed_byte_is_counted_and_dumped_in_its_block) {
    const ChangedByte& c = GetParam();
    // Exclusive or with 1 changes the byte whatever it held: 0xEA becomes 0xEB and 0xFF becomes
    // 0xFE.
    ports.Target().Flash()[c.Address] ^= 0x01;
    const FlashComparison comparison = Verify();
    EXPECT_FALSE(comparison.Matches());
    EXPECT_EQ(comparison.DifferingBytes, 1);
    EXPECT_THAT(comparison.DifferingBlocks, ElementsAre(c.Block));
    // A block takes six lines: a heading and two rows of 16 bytes for the image, then the same for
    // the chip. Both cases change a byte in the first 16 of the block, so rows 1 and 4 are the
    // ones to compare.
    ASSERT_EQ(comparison.Dump.size(), 6u);
    char heading[64];
    std::snprintf(heading, sizeof heading, "Written at Address 0x%08X", c.Block);
    EXPECT_EQ(comparison.Dump[0], heading);
    std::snprintf(heading, sizeof heading, "Read from Address 0x%08X", c.Block);
    EXPECT_EQ(comparison.Dump[3], heading);
    EXPECT_EQ(comparison.Dump[1], c.WrittenLine);
    EXPECT_EQ(comparison.Dump[4], c.ReadLine);
}

// One case lies inside the 3000 bytes of firmware and the other beyond them. The names become part
// of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedByteTest,
    ::testing::Values(
        // Byte 0x0820 of the firmware is 0x0820 * 7 + 3 = 0x38E3, so 0xE3; then 0xEA, ...
        ChangedByte{"in_a_written_block", 0x0821, 0x0820,
                    "E3 EA F1 F8 FF 06 0D 14 1B 22 29 30 37 3E 45 4C ",
                    "E3 EB F1 F8 FF 06 0D 14 1B 22 29 30 37 3E 45 4C "},
        // Far past the file's end, where a run writes nothing and the chip should stay blank.
        ChangedByte{"in_a_blank_block", 0xE000, 0xE000,
                    "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF ",
                    "FE FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FlashVerifyTest, only_the_first_differing_blocks_are_dumped_but_every_byte_is_counted) {
    std::vector<uint8_t>& flash = ports.Target().Flash();
    for (uint32_t block = 0; block < 10; ++block) {
        // Address 0x8000 is past the firmware, where the image is 0xFF, so both zeros differ. Ten
        // blocks with two such bytes each give the count of 20, while the list ends with the
        // fourth block, 0x8000 + 3 * 32 = 0x8060.
        flash[0x8000 + block * 32] = 0x00;
        flash[0x8000 + block * 32 + 5] = 0x00;
    }
    const FlashComparison comparison = Verify();
    EXPECT_EQ(comparison.DifferingBytes, 20);
    EXPECT_THAT(comparison.DifferingBlocks, ElementsAre(0x8000, 0x8020, 0x8040, 0x8060));
    EXPECT_EQ(comparison.Dump.size(), 6 * kShownDifferingBlocks);
}

TEST_F(FlashVerifyTest, a_file_that_does_not_load_stops_before_the_port_is_opened) {
    // The record's bytes add up to 0x177, so the right checksum is 0x89 and 0x88 is off by one.
    test::WriteFileText(dir / "bad.hex", ":02001000AABB88\n");
    EXPECT_EQ(test::LinkErrorCodeOf([&] { VerifyFlash(ports, "SIM", (dir / "bad.hex").string()); }),
              kBadChecksum);
    EXPECT_THROW(VerifyFlash(ports, "SIM", (dir / "missing.hex").string()), FirmwareFileError);
    // An empty file can be opened and read, so it is refused as unusable input and not as a file
    // error.
    test::WriteFileText(dir / "empty.bin", "");
    EXPECT_THROW(VerifyFlash(ports, "SIM", (dir / "empty.bin").string()), RunInputError);
    // Checked after all the refused calls, so it covers each of them: no port name was ever asked
    // for.
    EXPECT_TRUE(ports.Names.empty());
}

TEST(FlashVerifySizeTest, an_image_larger_than_the_chips_flash_is_refused_before_reading) {
    TempDir dir;
    SimOpener ports{"ATmega8"};
    // One byte more than the 8192 bytes of flash on an ATmega8, the smallest image that must be
    // refused.
    test::WriteFileText(dir / "big.bin", std::string(8193, '\x11'));
    EXPECT_THROW(VerifyFlash(ports, "SIM", (dir / "big.bin").string()), RunInputError);
    EXPECT_EQ(ports.Log().Commands().find('R'), std::string::npos);
    // The exception must not leave the port open behind it.
    EXPECT_FALSE(ports.PortOpen());
}

}  // namespace
}  // namespace ostra
