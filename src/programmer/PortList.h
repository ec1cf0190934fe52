#pragma once

#include <string>
#include <vector>

namespace ostra {

// The machine's serial ports, named as a user types them (without a device folder), in the
// order the system reports them.
std::vector<std::string> ListSerialPorts();

}  // namespace ostra
