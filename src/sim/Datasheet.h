#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace ostra::sim {

// How long a chip stays busy after a write through serial programming. The datasheets give these
// per chip and avr-libc does not: the table's values are stand-ins, the same for every chip, for
// anyone with the datasheets to correct.
struct BusyTimes {
    std::chrono::microseconds FlashPage;   // a page write, or a byte on chips without pages
    std::chrono::microseconds FuseOrLock;  // a fuse byte or the lock bits
    std::chrono::microseconds Eeprom;      // an EEPROM byte or page
    std::chrono::microseconds ChipErase;
};

// Stand-ins, not datasheet values: every row uses them until someone corrects a row.
inline constexpr BusyTimes kStandInBusy{
    std::chrono::microseconds(4500), std::chrono::microseconds(4500),
    std::chrono::microseconds(9000), std::chrono::microseconds(9000)};

// What the serial programming interface of one chip is, where the chip table has its own ideas
// (its page sizes are the units the link writes in, for some chips half a real page).
struct Datasheet {
    const char* Chip;  // the chip table's name
    // SPM_PAGESIZE / 2; 0 for a chip that writes its flash a byte at a time, without pages.
    int FlashPageWords;
    // E2PAGESIZE; 0 for a chip without EEPROM pages.
    int EepromPageBytes;
    // Whether the instruction set has Load and Write EEPROM Memory Page (0xC1, 0xC2); the older
    // chips write their EEPROM a byte at a time even where avr-libc names a page size.
    bool EepromPageInstructions;
    // The fuse byte that holds EESAVE (0 low, 1 high, 2 extended) and its bit; -1: no EESAVE.
    int EesaveFuse;
    uint8_t EesaveBit;
    BusyTimes Busy;
};

// The row of a chip table name (exact spelling); null for a chip the table lacks.
const Datasheet* FindDatasheet(std::string_view chip);

}  // namespace ostra::sim
