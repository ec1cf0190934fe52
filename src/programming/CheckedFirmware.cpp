/*
 * Reads a firmware file once, hashes the bytes it holds in memory and hands them out only when the
 * hash equals the digest the caller expects. The form of the expected text is checked before the
 * file is touched, so a malformed digest is reported as such and not as a mismatch. Bytes and
 * digest leave in one value, so the caller has no need to open the file again.
 */
#include "programming/CheckedFirmware.h"

#include <algorithm>

#include "platform/FileDigest.h"
#include "programmer/AsciiText.h"
#include "programmer/FirmwareLoader.h"
#include "programming/RunChecks.h"

namespace ostra {

namespace {

constexpr std::size_t kSha256Digits = 64;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool IsSha256Text(const std::string& text) {
    return text.size() == kSha256Digits && std::all_of(text.begin(), text.end(), IsHexDigit);
}

bool SameSha256(const std::string& a, const std::string& b) {
    // Two empty or equally malformed texts do not match, although they are equal as strings.
    return IsSha256Text(a) && IsSha256Text(b) && EqualsIgnoringAsciiCase(a, b);
}

CheckedFirmware ReadCheckedFirmware(const std::string& fileName,
                                    const std::string& expectedSha256) {
    if (!IsSha256Text(expectedSha256)) {
        throw RunInputError("SHA256 '" + expectedSha256 + "' of " + fileName +
                            " is not 64 hexadecimal digits");
    }
    CheckedFirmware firmware;
    firmware.Bytes = ReadFirmwareFile(fileName);
    firmware.Sha256 = Sha256Text(firmware.Bytes);
    if (!SameSha256(firmware.Sha256, expectedSha256)) {
        throw RunInputError(fileName + " does not match the catalog's SHA256: the file's is " +
                            firmware.Sha256 + ", the catalog gives " + expectedSha256);
    }
    return firmware;
}

}  // namespace ostra
