#pragma once

#include <string>

namespace ostra {

// A firmware file's bytes, read once, and their SHA-256: what a run loads when the catalog
// gives the file's digest, so that the bytes checked are the bytes programmed.
struct CheckedFirmware {
    std::string Bytes;
    std::string Sha256;  // 64 lower-case hexadecimal digits
};

// Whether a text is a SHA-256 digest as the catalog writes it: 64 hexadecimal digits, either case.
bool IsSha256Text(const std::string& text);

// Whether a digest text names the same digest as another, whatever the case of its letters.
bool SameSha256(const std::string& a, const std::string& b);

// Reads the file once and checks its bytes against the expected digest. Throws RunInputError
// naming the file when the expected text is no digest or the bytes differ from it, and
// FirmwareFileError when the file cannot be read.
CheckedFirmware ReadCheckedFirmware(const std::string& fileName, const std::string& expectedSha256);

}  // namespace ostra
