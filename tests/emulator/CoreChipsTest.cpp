// Where a board starts and how fast, as each chip family's fuses say.
#include <gtest/gtest.h>

#include "emulator/CoreChips.h"
#include "programmer/ChipTable.h"

namespace ostra::emulator {
namespace {

struct StartCase {
    const char* Chip;
    std::array<uint8_t, 3> Fuses;  // low, high, extended
    uint32_t Hertz;
    uint32_t Address;
    bool OutsideClock;
};

constexpr uint32_t kCrystal = 20'000'000;

// From the datasheets' fuse tables; each row catches one misreading.
const StartCase kCases[] = {
    // The internal RC at 8 MHz; CKDIV8 programmed (bit 7 cleared) divides it.
    {"ATmega644P", {0xE2, 0xD9, 0xFD}, 8'000'000, 0, false},
    {"ATmega644P", {0x62, 0xD9, 0xFF}, 1'000'000, 0, false},
    // A crystal runs at the board's rate, divided too when CKDIV8 says so.
    {"ATmega644P", {0xFF, 0xD9, 0xFD}, kCrystal, 0, true},
    {"ATmega644P", {0x7F, 0xD9, 0xFD}, kCrystal / 8, 0, true},
    {"ATmega644P", {0xE3, 0xD9, 0xFD}, 128'000, 0, false},
    // BOOTRST programmed: BOOTSZ 00 is the largest section (4096 words), 11 the smallest (512).
    {"ATmega644P", {0xE2, 0xD8, 0xFD}, 8'000'000, 0xE000, false},
    {"ATmega644P", {0xE2, 0xDE, 0xFD}, 8'000'000, 0xFC00, false},
    {"ATmega644", {0xE2, 0xDA, 0xFD}, 8'000'000, 0xF000, false},
    {"ATmega2560", {0xFF, 0xD8, 0xFD}, kCrystal, 0x3E000, true},
    // The ATmega88 keeps BOOTRST and BOOTSZ in its extended fuse, not its high fuse.
    {"ATmega88", {0xE2, 0xDF, 0xF8}, 8'000'000, 0x1800, false},
    {"ATmega88", {0xE2, 0xD8, 0xF9}, 8'000'000, 0, false},
    {"ATmega168", {0xE2, 0xDF, 0xFE}, 8'000'000, 0x3F00, false},
    // The classic chips: RC at 1, 2, 4 or 8 MHz, and bit 7 is BODLEVEL, not CKDIV8.
    {"ATmega8", {0xE4, 0xD8, 0xFF}, 8'000'000, 0x1800, false},
    {"ATmega8", {0x61, 0xD9, 0xFF}, 1'000'000, 0, false},
    {"ATmega16", {0x23, 0xD9, 0xFF}, 4'000'000, 0, false},
    {"ATmega32", {0xFF, 0xDE, 0xFF}, kCrystal, 0x7E00, true},
    {"ATmega128", {0xE2, 0xDC, 0xFF}, 2'000'000, 0x1F800, false},
    // The tiny chips have no boot section; ATtiny13's default is 9.6 MHz divided by eight.
    {"ATtiny13", {0x6A, 0xFE, 0xFF}, 1'200'000, 0, false},
    {"ATtiny13", {0x79, 0xFE, 0xFF}, 4'800'000, 0, false},
    {"ATtiny2313", {0x64, 0xDE, 0xFE}, 1'000'000, 0, false},
    {"ATtiny2313", {0xE2, 0xDE, 0xFE}, 4'000'000, 0, false},
    {"ATmega48", {0xE2, 0xDE, 0xFE}, 8'000'000, 0, false},
};

TEST(CoreChipsTest, each_family_starts_where_and_as_fast_as_its_fuses_say) {
    for (const StartCase& c : kCases) {
        const CoreChip* chip = FindCoreChip(c.Chip);
        ASSERT_NE(chip, nullptr) << c.Chip;
        const ChipInfo* info = FindChipByName(c.Chip);
        ASSERT_NE(info, nullptr) << c.Chip;
        const BoardStart start =
            StartFromFuses(*chip, static_cast<uint32_t>(info->FlashSize), c.Fuses, kCrystal);
        const std::string what = std::string(c.Chip) + " fuses " + std::to_string(c.Fuses[0]) +
                                 "/" + std::to_string(c.Fuses[1]) + "/" +
                                 std::to_string(c.Fuses[2]);
        EXPECT_EQ(start.Hertz, c.Hertz) << what;
        EXPECT_EQ(start.Address, c.Address) << what;
        EXPECT_EQ(start.OutsideClock, c.OutsideClock) << what;
    }
}

TEST(CoreChipsTest, chips_without_an_emulated_core_are_named_as_such_and_the_rest_run) {
    for (const char* missing :
         {"AT90S2313", "AT90S8515", "ATmega8515", "ATmega163", "ATmega32A", "ATmega64"}) {
        EXPECT_EQ(FindCoreChip(missing), nullptr) << missing;
    }
    int running = 0;
    for (const ChipInfo& chip : ChipTable) {
        running += FindCoreChip(chip.Name) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(running, kChipCount - 6);
    EXPECT_EQ(FindCoreChip("atmega644p"), FindCoreChip("ATmega644P"));
}

}  // namespace
}  // namespace ostra::emulator
