#pragma once

#include <cstdint>

// The record types of Intel HEX that the loader reads and the writer writes.
namespace ostra::hex {

inline constexpr uint8_t kDataRecord = 0x00;
inline constexpr uint8_t kEndRecord = 0x01;
inline constexpr uint8_t kExtendedSegmentAddress = 0x02;
inline constexpr uint8_t kExtendedLinearAddress = 0x04;

}  // namespace ostra::hex
