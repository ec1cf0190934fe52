/*
 * Opens a serial port by bare name or path: ttyUSB0 becomes /dev/ttyUSB0, while a name with a
 * slash is kept.
 */
#include <cerrno>

#include "programmer/PosixSerialPort.h"
#include "programming/DevicePorts.h"

namespace ostra {

std::string DevicePath(const std::string& name) {
    return name.find('/') != std::string::npos ? name : "/dev/" + name;
}

OpenResult OpenDevicePort(const std::string& name) {
    // An empty name would otherwise become /dev/, a directory.
    if (name.empty()) {
        return {nullptr, OpenFailure::kNotFound, static_cast<uint32_t>(ENOENT)};
    }
    return PosixSerialPort::Open(DevicePath(name));
}

}  // namespace ostra
