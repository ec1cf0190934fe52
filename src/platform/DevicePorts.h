#pragma once

#include <string>

#include "platform/SerialPort.h"

namespace ostra {

// The system's own serial ports. A name with a path separator is a device path and is opened
// as written; a bare name is a port of the system's device folder (ttyUSB0 in /dev on POSIX,
// COM3 in the \\.\ namespace on Windows, so that COM10 and above work).
std::string DevicePath(const std::string& name);
// Whether the device is there now, for choosing a remembered port.
bool DevicePresent(const std::string& name);
// Whether two names lead to one device (a link and its device; COM3 and com3).
bool SameDevice(const std::string& name, const std::string& other);
OpenResult OpenDevicePort(const std::string& name);

}  // namespace ostra
