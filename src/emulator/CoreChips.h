#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ostra::emulator {

// How a chip's low fuse selects its clock (CKSEL bits and their meaning differ by family).
enum class ClockFuses {
    kClassic,    // ATmega8/16/32/128: CKSEL3..0, internal RC at 1/2/4/8 MHz, no CKDIV8
    kPicoPower,  // ATmega48/88/168/644/2560: CKSEL3..0, 8 MHz or 128 kHz inside, CKDIV8
    kTiny2313,   // 4 or 8 MHz or 128 kHz inside, CKDIV8
    kTiny13,     // CKSEL1..0 only: 9.6 or 4.8 MHz or 128 kHz inside, CKDIV8 in bit 4
};

// Where BOOTRST and BOOTSZ1..0 sit: bits 0, 2..1 of the high or extended fuse, or nowhere.
enum class BootFuses { kNone, kHigh, kExtended };

// A chip of the chip table that an emulated core runs, by the core's own name.
struct CoreChip {
    std::string_view Name;  // as in the chip table
    std::string_view Core;  // simavr's name
    ClockFuses Clock;
    BootFuses Boot;
    uint16_t SmallestBootWords;  // the boot section with BOOTSZ = 11
};

// null for a chip the emulator has no core for (AT90S2313, ATmega64, ...).
const CoreChip* FindCoreChip(std::string_view name);

// Where and how fast a board starts, as its fuses (low, high, extended) say.
struct BoardStart {
    uint32_t Address = 0;  // byte address of the first instruction
    uint32_t Hertz = 0;
    // The clock comes from outside the chip (a crystal, a resonator, an external clock or RC),
    // so its rate is the board's: crystalHertz.
    bool OutsideClock = false;
};
BoardStart StartFromFuses(const CoreChip& chip, uint32_t flashBytes,
                          const std::array<uint8_t, 3>& fuses, uint32_t crystalHertz);

}  // namespace ostra::emulator
