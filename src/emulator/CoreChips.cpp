/*
 * Turns a chip's name and its three fuse bytes into the address and clock rate a board starts
 * with. FindCoreChip picks a row of the constant table, and the row's two fuse families then tell
 * StartFromFuses which byte and which bits to read. A fuse bit counts as programmed when it reads
 * 0, hence the tests against zero. The table lives as long as the program, so a pointer to a row
 * can be kept.
 */
#include "emulator/CoreChips.h"

#include <algorithm>

namespace ostra::emulator {

namespace {

// From the datasheets' fuse tables. Chips the emulator lacks: AT90S2313, AT90S8515, ATmega8515,
// ATmega163, ATmega32A, ATmega64.
constexpr std::array<CoreChip, 12> kCoreChips = {{
    {"ATtiny13", "attiny13", ClockFuses::kTiny13, BootFuses::kNone, 0},
    {"ATtiny2313", "attiny2313", ClockFuses::kTiny2313, BootFuses::kNone, 0},
    {"ATmega48", "atmega48", ClockFuses::kPicoPower, BootFuses::kNone, 0},
    {"ATmega8", "atmega8", ClockFuses::kClassic, BootFuses::kHigh, 128},
    {"ATmega88", "atmega88", ClockFuses::kPicoPower, BootFuses::kExtended, 128},
    {"ATmega16", "atmega16", ClockFuses::kClassic, BootFuses::kHigh, 128},
    {"ATmega168", "atmega168", ClockFuses::kPicoPower, BootFuses::kExtended, 128},
    {"ATmega32", "atmega32", ClockFuses::kClassic, BootFuses::kHigh, 256},
    {"ATmega128", "atmega128", ClockFuses::kClassic, BootFuses::kHigh, 512},
    {"ATmega644", "atmega644", ClockFuses::kPicoPower, BootFuses::kHigh, 512},
    {"ATmega644P", "atmega644p", ClockFuses::kPicoPower, BootFuses::kHigh, 512},
    {"ATmega2560", "atmega2560", ClockFuses::kPicoPower, BootFuses::kHigh, 512},
}};

// The four-iterator form of std::equal also compares the lengths, so "ATmega8" does not match
// "ATmega88". Only A to Z are folded, whatever the locale.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// The chip's own oscillator, in hertz, or 0 where the clock comes from outside.
uint32_t InsideClock(ClockFuses family, uint8_t low) {
    const uint8_t cksel = low & 0x0F;
    switch (family) {
        case ClockFuses::kClassic:
            // 0001..0100: the calibrated RC oscillator at 1, 2, 4 or 8 MHz.
            return cksel >= 1 && cksel <= 4 ? 1'000'000u << (cksel - 1) : 0;
        case ClockFuses::kPicoPower:
            return cksel == 0x2 ? 8'000'000 : cksel == 0x3 ? 128'000 : 0;
        case ClockFuses::kTiny2313:
            return cksel == 0x2 ? 4'000'000 : cksel == 0x4 ? 8'000'000 : cksel == 0x6 ? 128'000 : 0;
        case ClockFuses::kTiny13:
            // This family selects with two bits only; bit 4 of the same byte is its CKDIV8, tested
            // in DividedByEight.
            switch (low & 0x03) {
                case 1:
                    return 4'800'000;
                case 2:
                    return 9'600'000;
                case 3:
                    return 128'000;
                default:
                    return 0;
            }
    }
    return 0;
}

// CKDIV8 programmed (0) divides the clock by eight; the classic chips have no such fuse.
bool DividedByEight(ClockFuses family, uint8_t low) {
    switch (family) {
        case ClockFuses::kClassic:
            return false;
        case ClockFuses::kTiny13:
            return (low & 0x10) == 0;
        default:
            // A low fuse of 0x62 in the pico-power family has CKSEL 0010, 8 MHz, and bit 7 clear,
            // so the board starts at 1 MHz.
            return (low & 0x80) == 0;
    }
}

}  // namespace

const CoreChip* FindCoreChip(std::string_view name) {
    for (const CoreChip& chip : kCoreChips) {
        if (SameName(chip.Name, name)) {
            return &chip;
        }
    }
    return nullptr;
}

BoardStart StartFromFuses(const CoreChip& chip, uint32_t flashBytes,
                          const std::array<uint8_t, 3>& fuses, uint32_t crystalHertz) {
    BoardStart start;
    const uint32_t inside = InsideClock(chip.Clock, fuses[0]);
    start.OutsideClock = inside == 0;
    start.Hertz = start.OutsideClock ? crystalHertz : inside;
    if (DividedByEight(chip.Clock, fuses[0])) {
        // The divider applies to an outside clock as well: a 16 MHz crystal then gives 2 MHz.
        start.Hertz /= 8;
    }
    if (chip.Boot != BootFuses::kNone) {
        const uint8_t fuse = chip.Boot == BootFuses::kHigh ? fuses[1] : fuses[2];
        const bool bootReset = (fuse & 0x01) == 0;
        // With BOOTRST unprogrammed the address keeps its default, 0.
        if (bootReset) {
            const unsigned bootSize = (fuse >> 1) & 0x03;  // 11: smallest, 00: eight times that
            const uint32_t words = uint32_t{chip.SmallestBootWords} << (3 - bootSize);
            // The section ends where the flash ends, and a word is two bytes. With 128 smallest
            // words, BOOTSZ 00 gives 1024 words, so 8192 bytes of flash start at 6144. The flash
            // must hold the whole section, since the subtraction is unsigned.
            start.Address = flashBytes - 2 * words;
        }
    }
    return start;
}

}  // namespace ostra::emulator
