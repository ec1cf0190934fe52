#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "programmer/ProgError.h"

namespace ostra {

// A malformed record: still the link's error (kBadChecksum or kAddressOutOfRange) to every
// caller, with the place and the reason for whoever has to mend the file.
struct HexRecordError : EProgError {
    int Line = 0;  // of the record's ":", counted from 1
    std::string Reason;
};

// "F.hex line 7: bad checksum": the error as a person reads it.
std::string DescribeHexError(const std::string& fileName, const HexRecordError& error);

// Sets destination[0 .. capacity-1] to 0xFF, then stores the data records of an Intel HEX text,
// placed by the latest extended segment (02) or extended linear (04) address record. Text
// between records is ignored, and records after the end record are still loaded.
// Returns one more than the highest address written, 0 without data bytes. Raises HexRecordError
// with kAddressOutOfRange for a data byte at or beyond capacity, and with kBadChecksum for a data
// or address record that fails its checksum, is cut short or holds a character that is not a
// hexadecimal digit. Bytes stored before an error stay; callers discard the image.
// covered, when given, has capacity bytes too: it is cleared, and each address a data record
// wrote is set to 1, so that a caller can tell a blank byte from one the file left out.
int32_t ParseIntelHex(std::string_view text, uint8_t* destination, int32_t capacity,
                      uint8_t* covered = nullptr);

}  // namespace ostra
