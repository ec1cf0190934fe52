#pragma once

#include <cstdint>

namespace ostra {

// The link's error codes; their texts come from ErrorText.
enum ProgErrorCode : int32_t {
    kAddressOutOfRange = 0,
    kBadChecksum = 1,
    kBadEcho = 2,
    kBadAcknowledge = 3,
    kNotConnected = 4,
    kPortInUse = 5,
    kPortNotAvailable = 6,
    kSerialPortError = 7,
    kUnknownChip = 8,
    kProgrammingModeFailed = 9,
    kFlashVerifyError = 10,
    kFlashProgramError = 11,
    kEepromVerifyError = 12,
    kEepromProgramError = 13,
    kAborted = 14,
};

// Thrown by value, caught by reference. SystemError is the platform's last error
// (errno on POSIX) at the moment the error was raised.
struct EProgError {
    int32_t Code = 0;
    uint32_t SystemError = 0;
};

}  // namespace ostra
