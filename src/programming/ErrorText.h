#pragma once

#include <cstdint>
#include <string>

namespace ostra {

// The fixed English message of a link error code; any other value gives "Unknown Error".
std::string ErrorText(int32_t code);

}  // namespace ostra
