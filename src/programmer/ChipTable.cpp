/*
 * The table of supported chips, with their signatures, memory sizes and readable fuse bytes, and
 * two linear searches over it. Both return a pointer into the static table, which stays valid and
 * must not be freed, or null when no row matches.
 */
#include "programmer/ChipTable.h"

#include "programmer/AsciiText.h"

namespace ostra {

namespace {

// The AT90S chips read only their signature serially.
constexpr ChipFuseBytes kSignatureOnly{};

// Low and high fuses and lock bits but no extended fuse: LowHigh(2) gives {true, true, false,
// true, 2}.
constexpr ChipFuseBytes LowHigh(uint8_t calibrationBytes) {
    return {true, true, false, true, calibrationBytes};
}

constexpr ChipFuseBytes LowHighExtended(uint8_t calibrationBytes) {
    return {true, true, true, true, calibrationBytes};
}

}  // namespace

// kChipCount must change along with the rows: too many do not compile, too few leave blank rows
// that an empty name would match.
const std::array<ChipInfo, kChipCount> ChipTable = {{
    {"AT90S2313", {0x91, 0x01}, 2048, 128, 1, kSignatureOnly},
    {"AT90S8515", {0x93, 0x01}, 8192, 512, 1, kSignatureOnly},
    {"ATtiny13", {0x90, 0x07}, 1024, 64, 32, LowHigh(2)},
    {"ATtiny2313", {0x91, 0x0A}, 2048, 128, 32, LowHighExtended(2)},
    {"ATmega48", {0x92, 0x05}, 4096, 256, 32, LowHighExtended(1)},
    {"ATmega8515", {0x93, 0x06}, 8192, 512, 32, LowHigh(4)},
    {"ATmega8", {0x93, 0x07}, 8192, 512, 32, LowHigh(4)},
    {"ATmega88", {0x93, 0x0A}, 8192, 512, 32, LowHighExtended(1)},
    {"ATmega16", {0x94, 0x03}, 16384, 512, 64, LowHigh(4)},
    {"ATmega163", {0x94, 0x02}, 16384, 512, 64, LowHigh(1)},
    {"ATmega168", {0x94, 0x06}, 16384, 512, 64, LowHighExtended(1)},
    {"ATmega32", {0x95, 0x01}, 32768, 1024, 64, LowHigh(4)},
    {"ATmega32A", {0x95, 0x02}, 32768, 1024, 64, LowHigh(4)},
    {"ATmega64", {0x96, 0x02}, 65536, 2048, 128, LowHighExtended(4)},
    {"ATmega128", {0x97, 0x02}, 131072, 4096, 128, LowHighExtended(4)},
    {"ATmega644", {0x96, 0x09}, 65536, 2048, 128, LowHighExtended(1)},
    {"ATmega644P", {0x96, 0x0A}, 65536, 2048, 128, LowHighExtended(1)},
    {"ATmega2560", {0x98, 0x01}, 262144, 4096, 128, LowHighExtended(1)},
}};

const ChipInfo* FindChipBySignature(uint8_t first, uint8_t second) {
    for (const ChipInfo& chip : ChipTable) {
        if (chip.Signature[0] == first && chip.Signature[1] == second) {
            return &chip;
        }
    }
    return nullptr;
}

// Whole names are compared, so "atmega32" finds ATmega32 and not ATmega32A.
const ChipInfo* FindChipByName(std::string_view name) {
    for (const ChipInfo& chip : ChipTable) {
        if (EqualsIgnoringAsciiCase(chip.Name, name)) {
            return &chip;
        }
    }
    return nullptr;
}

}  // namespace ostra
