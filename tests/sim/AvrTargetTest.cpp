#include <gtest/gtest.h>

#include <functional>

#include "sim/AvrTarget.h"

namespace ostra::sim {
namespace {

// A target held in reset and brought into step, ready for memory access.
AvrTarget InProgrammingMode(const char* chip) {
    AvrTarget target(*FindChipByName(chip));
    target.SetReset(true);
    target.Instruction({0xAC, 0x53, 0x00, 0x00});
    return target;
}

std::vector<uint8_t> Page(uint8_t seed, std::size_t size = 128) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + 3 * i);
    }
    return bytes;
}

bool FlashHolds(const AvrTarget& target, uint32_t address, const std::vector<uint8_t>& bytes) {
    return std::equal(bytes.begin(), bytes.end(), target.Flash().begin() + address);
}

TEST(AvrTargetTest, page_data_reaches_flash_only_with_the_page_write) {
    AvrTarget target = InProgrammingMode("ATmega644P");
    const std::vector<uint8_t> page = Page(0x10);
    for (uint32_t offset = 0; offset < 128; offset += 32) {
        target.LoadPageBuffer(0x100 + offset, page.data() + offset, 32);
    }
    EXPECT_TRUE(FlashHolds(target, 0x100, std::vector<uint8_t>(128, 0xFF)));

    target.WritePage(0x100);
    EXPECT_TRUE(FlashHolds(target, 0x100, page));
    // The buffer is used up: a page write without new data leaves the next page blank.
    target.WritePage(0x180);
    EXPECT_TRUE(FlashHolds(target, 0x180, std::vector<uint8_t>(128, 0xFF)));
}

struct Memory {
    const char* Name;
    std::function<void(AvrTarget&, uint32_t, uint8_t)> Write;
    std::function<uint8_t(const AvrTarget&, uint32_t)> Read;
    uint8_t AfterF0Then3C;  // what a second write leaves without an erase between
};

TEST(AvrTargetTest, flash_writes_only_clear_bits_and_eeprom_writes_replace_bytes) {
    auto readFlash = [](const AvrTarget& t, uint32_t a) {
        uint8_t b = 0;
        t.ReadFlash(a, &b, 1);
        return b;
    };
    const Memory memories[] = {
        {"flash byte-wise",
         [](AvrTarget& t, uint32_t a, uint8_t v) { t.WriteFlashDirect(a, &v, 1); }, readFlash,
         0x30},
        {"flash page",
         [](AvrTarget& t, uint32_t a, uint8_t v) {
             t.LoadPageBuffer(a, &v, 1);
             t.WritePage(a);
         },
         readFlash, 0x30},
        {"eeprom", [](AvrTarget& t, uint32_t a, uint8_t v) { t.WriteEeprom(a, &v, 1); },
         [](const AvrTarget& t, uint32_t a) {
             uint8_t b = 0;
             t.ReadEeprom(a, &b, 1);
             return b;
         },
         0x3C},
    };
    for (const Memory& memory : memories) {
        AvrTarget target = InProgrammingMode("ATmega644P");
        memory.Write(target, 0x85, 0xF0);
        EXPECT_EQ(memory.Read(target, 0x85), 0xF0) << memory.Name;
        memory.Write(target, 0x85, 0x3C);
        EXPECT_EQ(memory.Read(target, 0x85), memory.AfterF0Then3C) << memory.Name;

        target.ChipErase();
        EXPECT_EQ(memory.Read(target, 0x85), 0xFF) << memory.Name;
        memory.Write(target, 0x85, 0x3C);
        EXPECT_EQ(memory.Read(target, 0x85), 0x3C) << memory.Name;
    }
}

TEST(AvrTargetTest, the_extended_address_byte_steers_pages_above_128_kib) {
    AvrTarget target = InProgrammingMode("ATmega2560");
    const std::vector<uint8_t> high = Page(0x40);
    const std::vector<uint8_t> low = Page(0x90);

    // The extended byte, not the page address, decides which half of the flash is meant.
    target.Instruction({0x4D, 0x00, 0x01, 0x00});
    target.LoadPageBuffer(0x000100, high.data(), high.size());
    target.WritePage(0x000100);
    target.Instruction({0x4D, 0x00, 0x00, 0x00});
    target.LoadPageBuffer(0x020180, low.data(), low.size());
    target.WritePage(0x020180);

    EXPECT_TRUE(FlashHolds(target, 0x020100, high));
    EXPECT_TRUE(FlashHolds(target, 0x000180, low));
    EXPECT_TRUE(FlashHolds(target, 0x000100, std::vector<uint8_t>(128, 0xFF)));
    EXPECT_TRUE(FlashHolds(target, 0x020180, std::vector<uint8_t>(128, 0xFF)));
}

TEST(AvrTargetTest, outside_programming_mode_memory_reads_blank_and_ignores_writes) {
    AvrTarget target(*FindChipByName("ATmega8"));
    target.Flash()[4] = 0x12;
    target.Eeprom()[4] = 0x34;
    // With reset high the target cannot come into step.
    EXPECT_NE(target.Instruction({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    EXPECT_FALSE(target.InProgrammingMode());

    uint8_t data[2] = {0x00, 0x00};
    target.WriteFlashDirect(4, data, 2);
    target.WriteEeprom(4, data, 2);
    target.ReadFlash(4, data, 1);
    target.ReadEeprom(4, data + 1, 1);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xFF);
    EXPECT_EQ(target.Flash()[4], 0x12);
    EXPECT_EQ(target.Eeprom()[4], 0x34);

    target.SetReset(true);
    EXPECT_EQ(target.Instruction({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    target.SetReset(false);
    EXPECT_FALSE(target.InProgrammingMode());
}

}  // namespace
}  // namespace ostra::sim
