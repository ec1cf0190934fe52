#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostra {

// Major, minor, release, build: the program's four-part version, set by the build.
using ProgramVersionParts = std::array<uint16_t, 4>;
ProgramVersionParts BuildVersion();

// The version as the programs print it, e.g. "1.0.0 B31".
std::string BuildVersionText();

}  // namespace ostra
