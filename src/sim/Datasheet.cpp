#include "sim/Datasheet.h"

#include <array>

namespace ostra::sim {

namespace {

// Page sizes and EESAVE from avr-libc's io*.h (SPM_PAGESIZE, E2PAGESIZE, FUSE_EESAVE and the fuse
// byte it is listed under); a test reads the headers and compares.
constexpr std::array<Datasheet, 18> kDatasheets{{
    {"AT90S2313", 0, 0, false, -1, 0, kStandInBusy},
    {"AT90S8515", 0, 0, false, -1, 0, kStandInBusy},
    {"ATtiny13", 16, 4, true, 0, 6, kStandInBusy},
    {"ATtiny2313", 16, 4, true, 1, 6, kStandInBusy},
    {"ATmega48", 32, 4, true, 1, 3, kStandInBusy},
    {"ATmega8515", 32, 4, false, 1, 3, kStandInBusy},
    {"ATmega8", 32, 4, false, 1, 3, kStandInBusy},
    {"ATmega88", 32, 4, true, 1, 3, kStandInBusy},
    {"ATmega16", 64, 4, false, 1, 3, kStandInBusy},
    {"ATmega163", 64, 0, false, -1, 0, kStandInBusy},
    {"ATmega168", 64, 4, true, 1, 3, kStandInBusy},
    {"ATmega32", 64, 4, false, 1, 3, kStandInBusy},
    {"ATmega32A", 64, 4, false, 1, 3, kStandInBusy},
    {"ATmega64", 128, 8, false, 1, 3, kStandInBusy},
    {"ATmega128", 128, 8, false, 1, 3, kStandInBusy},
    {"ATmega644", 128, 8, true, 1, 3, kStandInBusy},
    {"ATmega644P", 128, 8, true, 1, 3, kStandInBusy},
    {"ATmega2560", 128, 8, true, 1, 3, kStandInBusy},
}};

}  // namespace

const Datasheet* FindDatasheet(std::string_view chip) {
    for (const Datasheet& sheet : kDatasheets) {
        if (chip == sheet.Chip) {
            return &sheet;
        }
    }
    return nullptr;
}

}  // namespace ostra::sim
