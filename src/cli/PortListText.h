#pragma once

#include <string>
#include <vector>

#include "platform/PortList.h"

namespace ostra::cli {

// One port a line: name, vendor and model, serial number, stable path, in aligned columns;
// "-" for what a port does not tell.
std::string PortListText(const std::vector<SerialPortInfo>& ports);
// A JSON array with one object per port, every field present.
std::string PortListJson(const std::vector<SerialPortInfo>& ports);

}  // namespace ostra::cli
