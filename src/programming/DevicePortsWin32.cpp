/*
 * Opens a serial port by name: COM12 becomes \\.\COM12, the form Windows needs from COM10 up,
 * while a name with a slash or backslash is kept.
 */
#include "programmer/Win32SerialPort.h"
#include "programming/DevicePorts.h"

namespace ostra {

std::string DevicePath(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos ? name : "\\\\.\\" + name;
}

OpenResult OpenDevicePort(const std::string& name) {
    // An empty name would otherwise become the bare prefix.
    if (name.empty()) {
        return {nullptr, OpenFailure::kNotFound, ERROR_FILE_NOT_FOUND};
    }
    return Win32SerialPort::Open(DevicePath(name));
}

}  // namespace ostra
