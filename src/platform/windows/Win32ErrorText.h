#pragma once

#include <cstdint>
#include <string>

namespace ostra {

// The system's own words for a Win32 error code, UTF-8, without the trailing line end.
std::string Win32ErrorText(std::uint32_t error);

}  // namespace ostra
