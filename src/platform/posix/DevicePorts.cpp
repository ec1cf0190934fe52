/*
 * Maps port names to device nodes, tests for them and opens them.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/DevicePorts.h"
#include "platform/posix/SerialPort.h"

namespace ostra {

std::string DevicePath(const std::string& name) {
    // Any slash marks a path: ttyUSB0 becomes /dev/ttyUSB0, ./port stays as it is.
    return name.find('/') != std::string::npos ? name : "/dev/" + name;
}

bool DevicePresent(const std::string& name) {
    struct stat info {};
    return stat(DevicePath(name).c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

OpenResult OpenDevicePort(const std::string& name) {
    // Without this an empty name would become /dev/, a folder.
    if (name.empty()) {
        return {nullptr, OpenFailure::kNotFound, static_cast<uint32_t>(ENOENT)};
    }
    return PosixSerialPort::Open(DevicePath(name));
}

}  // namespace ostra
