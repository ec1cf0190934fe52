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

bool SameDevice(const std::string& name, const std::string& other) {
    struct stat one {};
    struct stat two {};
    // Two nodes of one device number are one device, wherever they are.
    return stat(DevicePath(name).c_str(), &one) == 0 && S_ISCHR(one.st_mode) &&
           stat(DevicePath(other).c_str(), &two) == 0 && S_ISCHR(two.st_mode) &&
           one.st_rdev == two.st_rdev;
}

OpenResult OpenDevicePort(const std::string& name) {
    // Without this an empty name would become /dev/, a folder.
    if (name.empty()) {
        return {nullptr, OpenFailure::kNotFound, static_cast<uint32_t>(ENOENT)};
    }
    return PosixSerialPort::Open(DevicePath(name));
}

}  // namespace ostra
