#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "sim/ProgrammerSim.h"
#include "sim/SimDriving.h"

// What the chip behind the simulated programmer does that the datasheets promise and a host
// or programmer can get wrong: word addresses, the extended address byte, busy times, EESAVE,
// fuses that take effect late, and a page buffer that is emptied by each page write.
namespace ostra::sim {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::microseconds;

Bytes Pattern(uint8_t seed, std::size_t size) {
    Bytes bytes(size);
    std::mt19937 random(seed);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random() % 0xFF);  // never blank
    }
    return bytes;
}

Bytes FlashAt(const AvrTarget& target, uint32_t address, std::size_t count) {
    return Bytes(target.Flash().begin() + address, target.Flash().begin() + address + count);
}

// Programs one real page the way a programmer does, with the address it is given put where
// the chip expects a word address.
void ProgramPage(AvrTarget& target, uint32_t address, const Bytes& bytes) {
    for (uint32_t i = 0; i < bytes.size() / 2; ++i) {
        const uint32_t at = address + i;
        target.Instruction({0x40, Byte(at, 8), Byte(at, 0), bytes[2 * i]});
        target.Instruction({0x48, Byte(at, 8), Byte(at, 0), bytes[2 * i + 1]});
    }
    target.Instruction({0x4C, Byte(address, 8), Byte(address, 0), 0x00});
}

TEST(SerialProgrammingTest, the_chip_takes_word_addresses_and_a_programmer_passing_bytes_misses) {
    struct Case {
        const char* Chip;
        uint32_t Page;  // byte address of a real page
    };
    for (const Case& c :
         {Case{"ATmega8", 0x0C40}, Case{"ATmega168", 0x1F00}, Case{"ATmega644P", 0x8100}}) {
        const int words = AvrTarget(*FindChipByName(c.Chip)).Sheet().FlashPageWords;
        const Bytes page = Pattern(0x21, 2 * static_cast<std::size_t>(words));

        AvrTarget right = InProgrammingMode(c.Chip);
        ProgramPage(right, c.Page / 2, page);
        EXPECT_EQ(FlashAt(right, c.Page, page.size()), page) << c.Chip;
        const uint8_t half = 0x28;  // the high byte of the page's first word
        EXPECT_EQ(right.Instruction({half, Byte(c.Page / 2, 8), Byte(c.Page / 2, 0), 0})[3],
                  page[1])
            << c.Chip;

        // Byte addresses taken for words land twice as far up, or wrap round the flash.
        AvrTarget wrong = InProgrammingMode(c.Chip);
        ProgramPage(wrong, c.Page, page);
        EXPECT_EQ(FlashAt(wrong, c.Page, page.size()), Bytes(page.size(), 0xFF)) << c.Chip;
    }
}

TEST(SerialProgrammingTest, a_link_omitting_the_extended_address_before_S_writes_the_lower_half) {
    for (const bool linkSendsIt : {true, false}) {
        ProgrammerDriver side("ATmega2560");
        // An earlier session left the extended address at 1: a new one starts from 0.
        side.EnterProgrammingMode();
        side.Instruction({0x4D, 0x00, 0x01, 0x00});
        side.Send({'D'});

        side.EnterProgrammingMode();
        const Bytes page = Pattern(0x35, 128);
        for (int half = 0; half < 2; ++half) {
            const uint32_t at = 0x20000 + 128u * static_cast<uint32_t>(half);
            if (linkSendsIt) {
                side.Instruction({0x4D, 0x00, 0x01, 0x00});
            }
            side.WritePage(at, page);
        }
        const AvrTarget& chip = side.programmer.Target();
        const Bytes both = [&] {
            Bytes b = page;
            b.insert(b.end(), page.begin(), page.end());
            return b;
        }();
        EXPECT_EQ(FlashAt(chip, 0x20000, 256), linkSendsIt ? both : Bytes(256, 0xFF));
        EXPECT_EQ(FlashAt(chip, 0x00000, 256), linkSendsIt ? Bytes(256, 0xFF) : both);
        // The programmer's own reads find each half where it is, whatever the link sent.
        EXPECT_EQ(side.ReadFlash(linkSendsIt ? 0x20000 : 0x00000),
                  Bytes(page.begin(), page.begin() + 32));
        EXPECT_EQ(side.ReadFlash(linkSendsIt ? 0x00000 : 0x20000), Bytes(32, 0xFF));
    }
}

TEST(SerialProgrammingTest,
     an_instruction_during_a_busy_time_corrupts_the_write_and_a_poll_does_not) {
    const std::array<uint8_t, 4> signature = {0x30, 0x00, 0x01, 0x00};
    struct Write {
        const char* Name;
        std::vector<std::array<uint8_t, 4>> Instructions;  // the last one starts the busy time
        microseconds Busy;
        std::function<uint8_t(AvrTarget&)> Cell;
        uint8_t Written;
    };
    const Write writes[] = {
        {"high fuse",
         {{0xAC, 0xA8, 0x00, 0xD1}},
         microseconds(4500),
         [](AvrTarget& t) { return t.Fuses()[1]; },
         0xD1},
        {"lock bits",
         {{0xAC, 0xE0, 0x00, 0xFE}},
         microseconds(4500),
         [](AvrTarget& t) { return t.LockBits(); },
         0xFE},
        {"eeprom byte",
         {{0xC1, 0x00, 0x03, 0x42}, {0xC2, 0x00, 0x13, 0x00}},
         microseconds(9000),
         [](AvrTarget& t) { return t.Eeprom()[0x13]; },
         0x42},
        {"flash page",
         {{0x40, 0x00, 0x21, 0x17}, {0x4C, 0x00, 0x21, 0x00}},
         microseconds(4500),
         [](AvrTarget& t) { return t.Flash()[0x42]; },
         0x17},
        {"chip erase",
         {{0xAC, 0x80, 0x00, 0x00}},
         microseconds(9000),
         [](AvrTarget& t) { return t.Flash()[0x100]; },
         0xFF},
    };
    for (const Write& write : writes) {
        for (const microseconds next : {write.Busy - microseconds(1), write.Busy}) {
            AvrTarget target = InProgrammingMode("ATmega644P");
            target.Flash()[0x100] = 0x00;
            const microseconds start(1'000'000);
            for (const auto& instruction : write.Instructions) {
                target.Instruction(instruction, start);
            }
            EXPECT_EQ(target.Instruction({0xF0, 0x00, 0x00, 0x00}, start + next)[3],
                      next < write.Busy ? 0x01 : 0x00)
                << write.Name;
            EXPECT_EQ(write.Cell(target), write.Written) << write.Name << " after a poll";
            target.Instruction(signature, start + next);
            if (next < write.Busy) {
                EXPECT_NE(write.Cell(target), write.Written) << write.Name;
            } else {
                EXPECT_EQ(write.Cell(target), write.Written) << write.Name;
            }
        }
    }
}

TEST(SerialProgrammingTest, the_programmer_waits_out_back_to_back_fuse_writes_on_the_line_clock) {
    ProgrammerDriver side("ATmega644P");
    side.programmer.Tick(microseconds(2'000'000));
    side.EnterProgrammingMode();
    side.Send({'I', 0xAC, 0xA0, 0x00, 0xE2, 10, 'I', 0xAC, 0xA8, 0x00, 0xD1, 10, 'I', 0xAC, 0xA4,
               0x00, 0xFD, 10});
    // No time passed on the line, yet each fuse write waited for the one before.
    EXPECT_EQ(side.programmer.Target().Fuses(), (std::array<uint8_t, 3>{0xE2, 0xD1, 0xFD}));
    EXPECT_EQ(side.programmer.AnswerTime(), microseconds(2'009'000));
    EXPECT_EQ(side.Send({'V'}), (Bytes{'V', 1, 3}));
    EXPECT_EQ(side.programmer.AnswerTime(), microseconds(2'013'500));
    EXPECT_EQ(side.programmer.WaitedOut(), microseconds(13'500));
}

TEST(SerialProgrammingTest, a_chip_erase_with_eesave_programmed_keeps_the_eeprom_at_once) {
    struct Case {
        const char* Chip;
        std::array<uint8_t, 4> EesaveProgrammed;
        std::array<uint8_t, 4> EesaveUnprogrammed;
    };
    const Case cases[] = {
        {"ATtiny13", {0xAC, 0xA0, 0x00, 0x2A}, {0xAC, 0xA0, 0x00, 0x6A}},    // low fuse, bit 6
        {"ATtiny2313", {0xAC, 0xA8, 0x00, 0x9F}, {0xAC, 0xA8, 0x00, 0xDF}},  // high fuse, bit 6
        {"ATmega644P", {0xAC, 0xA8, 0x00, 0xD1}, {0xAC, 0xA8, 0x00, 0xD9}},  // high fuse, bit 3
    };
    for (const Case& c : cases) {
        for (const bool programmed : {true, false}) {
            AvrTarget target = InProgrammingMode(c.Chip);
            target.Eeprom()[5] = 0x42;
            // Within the same session: EESAVE does not wait for the end of programming mode.
            target.Instruction(programmed ? c.EesaveProgrammed : c.EesaveUnprogrammed);
            target.Instruction({0xAC, 0x80, 0x00, 0x00});
            EXPECT_EQ(target.Eeprom()[5], programmed ? 0x42 : 0xFF) << c.Chip;
            EXPECT_EQ(target.Flash()[5], 0xFF) << c.Chip;
        }
    }
}

TEST(SerialProgrammingTest, a_fuse_change_takes_effect_only_when_programming_mode_is_left) {
    AvrTarget target = InProgrammingMode("ATmega644P");
    const std::array<uint8_t, 3> before = target.Fuses();
    target.Instruction({0xAC, 0xA0, 0x00, 0xF7});
    target.Instruction({0xAC, 0xA8, 0x00, 0xD8});
    // Reads give the written bytes; the chip still runs on the old ones.
    EXPECT_EQ(target.Instruction({0x50, 0x00, 0x00, 0x00})[3], 0xF7);
    EXPECT_EQ(target.Instruction({0x58, 0x08, 0x00, 0x00})[3], 0xD8);
    EXPECT_EQ(target.EffectiveFuses(), before);

    target.SetReset(false);
    EXPECT_EQ(target.EffectiveFuses(), (std::array<uint8_t, 3>{0xF7, 0xD8, before[2]}));
}

TEST(SerialProgrammingTest, two_half_page_writes_into_each_real_page_give_the_whole_pages) {
    // The chip table's pages are half the real ones on these chips: each real page is written
    // twice without an erase, one half loaded each time.
    for (const char* chip : {"ATmega8", "ATmega48", "ATmega16", "ATmega644P", "ATmega2560"}) {
        for (const bool emptied : {true, false}) {
            ProgrammerDriver side(chip);
            side.programmer.Target().SetPageBufferEmptiedByWrite(emptied);
            side.EnterProgrammingMode();
            const ChipInfo& info = side.programmer.Target().Chip();
            const uint32_t half = static_cast<uint32_t>(info.PageSize);
            ASSERT_EQ(side.programmer.Target().Sheet().FlashPageWords * 2, 2 * info.PageSize)
                << chip;
            const Bytes image = Pattern(0x11, 4 * half);
            for (uint32_t at = 0; at < image.size(); at += half) {
                side.WritePage(at, Bytes(image.begin() + at, image.begin() + at + half));
            }
            const bool right = FlashAt(side.programmer.Target(), 0, image.size()) == image;
            EXPECT_EQ(right, emptied) << chip << (emptied ? "" : " without the buffer emptied");
        }
    }
}

TEST(SerialProgrammingTest, lock_mode_3_reads_blank_and_the_signature_is_the_chip_tables) {
    AvrTarget target = InProgrammingMode("ATmega32");
    target.Flash()[0x10] = 0x12;
    target.Eeprom()[0x10] = 0x34;
    EXPECT_EQ(target.Instruction({0x30, 0x00, 0x01, 0x00})[3], 0x95);
    EXPECT_EQ(target.Instruction({0x30, 0x00, 0x02, 0x00})[3], 0x01);

    target.Instruction({0xAC, 0xE0, 0x00, 0xFE});  // mode 2: no more writes, reads still work
    target.Instruction({0xC0, 0x00, 0x11, 0x56});
    EXPECT_EQ(target.Instruction({0x20, 0x00, 0x08, 0x00})[3], 0x12);
    EXPECT_EQ(target.Eeprom()[0x11], 0xFF);

    target.Instruction({0xAC, 0xE0, 0x00, 0xFC});  // mode 3
    EXPECT_EQ(target.Instruction({0x58, 0x00, 0x00, 0x00})[3], 0xFC);
    EXPECT_EQ(target.Instruction({0x20, 0x00, 0x08, 0x00})[3], 0xFF);
    EXPECT_EQ(target.Instruction({0xA0, 0x00, 0x10, 0x00})[3], 0xFF);

    target.Instruction({0xAC, 0x80, 0x00, 0x00});  // only the erase unlocks
    EXPECT_EQ(target.Instruction({0x58, 0x00, 0x00, 0x00})[3], 0xFF);
}

}  // namespace
}  // namespace ostra::sim
