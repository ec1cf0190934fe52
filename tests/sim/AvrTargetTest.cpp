/*
 * Drives a simulated AVR chip with four-byte serial programming instructions and checks what its
 * flash and EEPROM hold afterwards. The helpers take byte addresses and halve them, because the
 * flash instructions carry word addresses and choose the low or high byte by opcode. The target
 * keeps its page buffer, extended address byte and programming mode between instructions, so order
 * matters: address byte first, then the page data, then the page write. Results are read back by
 * instruction or looked up directly in the memory arrays, which works outside programming mode
 * too.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sim/AvrTarget.h"
#include "sim/SimDriving.h"

namespace ostra::sim {
namespace {

// The step of 3 is odd, so 256 bytes take 256 different values and a shifted or swapped byte shows
// up in a comparison.
std::vector<uint8_t> Page(uint8_t seed, std::size_t size = 256) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + 3 * i);
    }
    return bytes;
}

// There is no range check: address plus the length of bytes must stay within the flash.
bool FlashHolds(const AvrTarget& target, uint32_t address, const std::vector<uint8_t>& bytes) {
    return std::equal(bytes.begin(), bytes.end(), target.Flash().begin() + address);
}

// Load Program Memory Page for each byte, by word address.
void LoadPage(AvrTarget& target, uint32_t byteAddress, const std::vector<uint8_t>& bytes) {
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        const uint32_t byte = byteAddress + i;
        // Byte 0x101 is the high half of word 0x80, so it goes out as 0x48 0x00 0x80.
        const uint8_t half = (byte & 1) ? 0x48 : 0x40;
        target.Instruction({half, Byte(byte / 2, 8), Byte(byte / 2, 0), bytes[i]});
    }
}

void WritePage(AvrTarget& target, uint32_t byteAddress) {
    target.Instruction({0x4C, Byte(byteAddress / 2, 8), Byte(byteAddress / 2, 0), 0x00});
}

uint8_t ReadFlash(AvrTarget& target, uint32_t byteAddress) {
    const uint8_t half = (byteAddress & 1) ? 0x28 : 0x20;
    // The data comes back in the fourth byte of the answer, while the chip is clocked the last,
    // unused byte.
    return target.Instruction({half, Byte(byteAddress / 2, 8), Byte(byteAddress / 2, 0), 0})[3];
}

uint8_t ReadEeprom(AvrTarget& target, uint32_t address) {
    return target.Instruction({0xA0, Byte(address, 8), Byte(address, 0), 0x00})[3];
}

TEST(AvrTargetTest, page_data_reaches_flash_only_with_the_page_write) {
    AvrTarget target = InProgrammingMode("ATmega644P");
    const std::vector<uint8_t> page = Page(0x10);
    LoadPage(target, 0x100, page);
    EXPECT_TRUE(FlashHolds(target, 0x100, std::vector<uint8_t>(256, 0xFF)));

    WritePage(target, 0x100);
    EXPECT_TRUE(FlashHolds(target, 0x100, page));
    // The buffer is used up: a page write without new data leaves the next page blank.
    WritePage(target, 0x200);
    EXPECT_TRUE(FlashHolds(target, 0x200, std::vector<uint8_t>(256, 0xFF)));
}

struct Memory {
    const char* Name;
    const char* Chip;
    std::function<void(AvrTarget&, uint32_t, uint8_t)> Write;
    std::function<uint8_t(AvrTarget&, uint32_t)> Read;
    // For flash this is 0xF0 & 0x3C = 0x30; EEPROM takes the new value, 0x3C.
    uint8_t AfterF0Then3C;  // what a second write leaves without an erase between
};

TEST(AvrTargetTest, flash_writes_only_clear_bits_and_eeprom_writes_replace_bytes) {
    auto writeEepromPage = [](AvrTarget& t, uint32_t a, uint8_t v) {
        // The buffer is addressed within its eight-byte page, the write by the full address: 0x85
        // loads offset 5.
        t.Instruction({0xC1, 0x00, Byte(a % 8, 0), v});
        t.Instruction({0xC2, Byte(a, 8), Byte(a, 0), 0x00});
    };
    const Memory memories[] = {
        {"flash byte-wise", "AT90S8515",
         [](AvrTarget& t, uint32_t a, uint8_t v) {
             // The opcode is fixed to the high half, so this row works for odd addresses only;
             // 0x85 is the high byte of word 0x42.
             t.Instruction({0x48, Byte(a / 2, 8), Byte(a / 2, 0), v});
         },
         ReadFlash, 0x30},
        {"flash page", "ATmega644P",
         [](AvrTarget& t, uint32_t a, uint8_t v) {
             // Only one byte is loaded; the rest of the buffer stays 0xFF, which clears no bits in
             // the neighbours.
             LoadPage(t, a, {v});
             WritePage(t, a);
         },
         ReadFlash, 0x30},
        {"eeprom byte", "ATmega8",
         [](AvrTarget& t, uint32_t a, uint8_t v) {
             t.Instruction({0xC0, Byte(a, 8), Byte(a, 0), v});
         },
         ReadEeprom, 0x3C},
        {"eeprom page", "ATmega644P", writeEepromPage, ReadEeprom, 0x3C},
    };
    for (const Memory& memory : memories) {
        AvrTarget target = InProgrammingMode(memory.Chip);
        memory.Write(target, 0x85, 0xF0);
        EXPECT_EQ(memory.Read(target, 0x85), 0xF0) << memory.Name;
        memory.Write(target, 0x85, 0x3C);
        EXPECT_EQ(memory.Read(target, 0x85), memory.AfterF0Then3C) << memory.Name;
        // The neighbours in the word and the page are untouched.
        EXPECT_EQ(memory.Read(target, 0x84), 0xFF) << memory.Name;
        EXPECT_EQ(memory.Read(target, 0x86), 0xFF) << memory.Name;

        // Chip erase sets the bits again, so the same 0x3C that gave 0x30 in flash is now stored
        // whole.
        target.Instruction({0xAC, 0x80, 0x00, 0x00});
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
    // Two address bytes reach 64 Ki words, or 128 KiB. With the extended byte at 1, word 0x0080
    // becomes 0x10080, which is byte 0x20100.
    LoadPage(target, 0x000100, high);
    WritePage(target, 0x000100);
    target.Instruction({0x4D, 0x00, 0x00, 0x00});
    // Word 0x10100 is sent as 0x0100, and with the extended byte back at 0 it lands at byte 0x200.
    LoadPage(target, 0x020200, low);
    WritePage(target, 0x020200);

    EXPECT_TRUE(FlashHolds(target, 0x020100, high));
    EXPECT_TRUE(FlashHolds(target, 0x000200, low));
    EXPECT_TRUE(FlashHolds(target, 0x000100, std::vector<uint8_t>(256, 0xFF)));
    EXPECT_TRUE(FlashHolds(target, 0x020200, std::vector<uint8_t>(256, 0xFF)));
    target.Instruction({0x4D, 0x00, 0x01, 0x00});
    // Reads are steered the same way: the address sent is only word 0x0080.
    EXPECT_EQ(ReadFlash(target, 0x020101), high[1]);
}

TEST(AvrTargetTest, outside_programming_mode_memory_reads_blank_and_ignores_writes) {
    AvrTarget target(*FindChipByName("ATmega8"));
    // Set directly in the arrays, so that a blank read cannot be mistaken for an empty cell.
    target.Flash()[4] = 0x12;
    target.Eeprom()[4] = 0x34;
    // With reset high the target cannot come into step.
    EXPECT_NE(target.Instruction({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    EXPECT_FALSE(target.InProgrammingMode());

    // Word 2 is byte 4. The zeros aimed at both cells would show if any of these writes got
    // through.
    target.Instruction({0x40, 0x00, 0x02, 0x00});
    target.Instruction({0x4C, 0x00, 0x02, 0x00});
    target.Instruction({0xC0, 0x00, 0x04, 0x00});
    EXPECT_EQ(ReadFlash(target, 4), 0xFF);
    EXPECT_EQ(ReadEeprom(target, 4), 0xFF);
    EXPECT_EQ(target.Flash()[4], 0x12);
    EXPECT_EQ(target.Eeprom()[4], 0x34);

    // True holds the chip in reset; the third answer byte then echoes 0x53, the sign that it is in
    // step.
    target.SetReset(true);
    EXPECT_EQ(target.Instruction({0xAC, 0x53, 0x00, 0x00})[2], 0x53);
    target.SetReset(false);
    EXPECT_FALSE(target.InProgrammingMode());
}

}  // namespace
}  // namespace ostra::sim
