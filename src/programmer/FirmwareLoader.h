#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FirmwareFile.h"

namespace ostra {

// True when the name ends in ".bin" in any case; every other name is read as Intel HEX.
bool IsBinFileName(const std::string& fileName);

// Reads an Intel HEX file into destination as ParseIntelHex does (covered too, when given).
// Raises FirmwareFileError when the file cannot be read.
int32_t LoadHexFile(const std::string& fileName, uint8_t* destination, int32_t capacity,
                    uint8_t* covered = nullptr);

// Copies a raw binary file into destination after filling it with 0xFF; bytes beyond capacity
// are ignored. Returns the number of bytes copied. Raises FirmwareFileError when the file
// cannot be read.
int32_t LoadBinFile(const std::string& fileName, uint8_t* destination, int32_t capacity);

// The whole file's bytes, read once. Raises FirmwareFileError when the file cannot be read or is
// far larger than any firmware file.
std::string ReadFirmwareFile(const std::string& fileName);

// Loads bytes already read from the file of that name exactly as the file itself would load:
// raw binary for ".bin", Intel HEX for every other name.
int32_t LoadFirmwareBytes(const std::string& fileName, std::string_view bytes, uint8_t* destination,
                          int32_t capacity);

}  // namespace ostra
