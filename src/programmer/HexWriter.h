#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostra {

inline constexpr std::size_t kHexRecordLength = 32;

// Writes size bytes, the first at baseAddress, as Intel HEX text: data records of at most
// recordLength bytes (1 to 255) that never cross a 64 KiB boundary, an extended linear address
// record (type 04) wherever the upper 16 address bits change, and the end record. Every byte
// given is written, blank ones too. Lines end in CR LF. Raises std::invalid_argument for a
// record length out of range or data that would reach beyond 4 GiB.
std::string FormatIntelHex(const uint8_t* data, std::size_t size, uint32_t baseAddress = 0,
                           std::size_t recordLength = kHexRecordLength);

// Writes FormatIntelHex's text to a file, replacing it. Raises std::runtime_error with the
// file's name and the reason when it cannot be written.
void WriteIntelHexFile(const std::string& fileName, const uint8_t* data, std::size_t size,
                       uint32_t baseAddress = 0);

}  // namespace ostra
