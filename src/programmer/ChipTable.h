#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostra {

// The bytes beside its memories that a chip lets serial programming read: which fuse bytes it
// has, whether its lock bits can be read, and how many calibration bytes it holds.
struct ChipFuseBytes {
    bool LowFuse = false;
    bool HighFuse = false;
    bool ExtendedFuse = false;
    bool LockBits = false;
    uint8_t CalibrationBytes = 0;
};

struct ChipInfo {
    char Name[16] = {};  // zero-terminated
    uint8_t Signature[2] = {};
    int32_t FlashSize = 0;
    int32_t EepromSize = 0;
    int32_t PageSize = 0;  // 1 selects byte-wise flash writing
    ChipFuseBytes Fuses{};
};

inline constexpr int kChipCount = 18;
extern const std::array<ChipInfo, kChipCount> ChipTable;

// First row whose signature equals the two bytes, in table order.
const ChipInfo* FindChipBySignature(uint8_t first, uint8_t second);
// Row whose name equals the given one, ignoring ASCII case.
const ChipInfo* FindChipByName(std::string_view name);

}  // namespace ostra
