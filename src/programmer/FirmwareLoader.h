#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ostra {

// A firmware file that cannot be opened or read (missing, unreadable, a folder). Deliberately
// not an EProgError: an unreadable file must stop a programming run before anything is erased,
// never load as a blank image.
class FirmwareFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// True when the name ends in ".bin" in any case; every other name is read as Intel HEX.
bool IsBinFileName(const std::string& fileName);

// Reads an Intel HEX file into destination as ParseIntelHex does. Raises FirmwareFileError when
// the file cannot be read.
int32_t LoadHexFile(const std::string& fileName, uint8_t* destination, int32_t capacity);

// Copies a raw binary file into destination after filling it with 0xFF; bytes beyond capacity
// are ignored. Returns the number of bytes copied. Raises FirmwareFileError when the file
// cannot be read.
int32_t LoadBinFile(const std::string& fileName, uint8_t* destination, int32_t capacity);

}  // namespace ostra
