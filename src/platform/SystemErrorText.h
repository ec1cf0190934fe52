#pragma once

#include <cstdint>
#include <string>

namespace ostra {

// The system's own words for the error code a system call gave (errno on POSIX, GetLastError
// on Windows), UTF-8, without a line end.
std::string SystemErrorText(std::uint32_t error);

// A serial port's name as users of this system know one, for help texts: ttyUSB0, COM3.
const char* ExamplePortName();

}  // namespace ostra
