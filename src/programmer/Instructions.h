#pragma once

#include <cstdint>

namespace ostra {

// The AVR serial-programming instructions the link passes through to the target: four bytes
// that go to the chip, and a fifth for the programmer (10 with the fuse writes, 0 otherwise).
// Every instruction the system sends is spelled here and nowhere else.
struct Instruction {
    uint8_t Bytes[4];
    uint8_t Fifth = 0;
};

// Programming Enable: the chip echoes 0x53 in its third answer byte once it is in step.
inline constexpr Instruction kProgrammingEnable{{0xAC, 0x53, 0x00, 0x00}};
inline constexpr uint8_t kProgrammingEnableEcho = 0x53;
inline constexpr Instruction kChipErase{{0xAC, 0x80, 0x00, 0x00}};
// The fifth byte the fuse writes carry.
inline constexpr uint8_t kFuseWriteFifth = 10;

// Read Signature Byte at address 0, 1 or 2; the byte comes back in the fourth answer byte.
constexpr Instruction ReadSignatureByte(uint8_t address) {
    return {{0x30, 0x00, address, 0x00}};
}

// Read Calibration Byte at an address; answered in the fourth byte.
constexpr Instruction ReadCalibrationByte(uint8_t address) {
    return {{0x38, 0x00, address, 0x00}};
}

// Load Extended Address byte: ext selects the upper 128 KiB of a 256 KiB flash.
constexpr Instruction LoadExtendedAddress(uint8_t ext) {
    return {{0x4D, 0x00, ext, 0x00}};
}

enum class FuseByte { kLow, kHigh, kExtended };

// Write Fuse bits, Write Fuse High bits, Write Extended Fuse bits.
constexpr Instruction WriteFuseInstruction(FuseByte fuse, uint8_t value) {
    const uint8_t second = fuse == FuseByte::kLow ? 0xA0 : fuse == FuseByte::kHigh ? 0xA8 : 0xA4;
    return {{0xAC, second, 0x00, value}, kFuseWriteFifth};
}

// Read Fuse bits, Read Fuse High bits, Read Extended Fuse bits; answered in the fourth byte.
constexpr Instruction ReadFuseInstruction(FuseByte fuse) {
    const uint8_t first = fuse == FuseByte::kHigh ? 0x58 : 0x50;
    const uint8_t second = fuse == FuseByte::kLow ? 0x00 : 0x08;
    return {{first, second, 0x00, 0x00}};
}

// Read Lock bits; answered in the fourth byte.
inline constexpr Instruction kReadLockBits{{0x58, 0x00, 0x00, 0x00}};

}  // namespace ostra
