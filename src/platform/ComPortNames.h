#pragma once

#include <string>
#include <vector>

namespace ostra {

// Windows lists every port its print spooler knows (COM1:, LPT1:, FILE:, …). The serial ones
// are those whose name holds "COM" (with case, anywhere); each loses its first ":".
std::vector<std::string> ComPortNames(const std::vector<std::string>& systemPortNames);

}  // namespace ostra
