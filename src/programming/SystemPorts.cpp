#include "programming/SystemPorts.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/DeviceAccess.h"
#include "programmer/PosixSerialPort.h"

namespace ostra {

std::string SystemPorts::DevicePath(const std::string& name) {
    return name.find('/') != std::string::npos ? name : "/dev/" + name;
}

bool SystemPorts::IsDevicePresent(const std::string& name) {
    if (name.empty() || sim::SimulatorBank::IsSimulatorName(name)) {
        return false;
    }
    struct stat info {};
    return stat(DevicePath(name).c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

std::string SystemPorts::AccessHint(const std::string& name, const EProgError& error) {
    if (name.empty() || sim::SimulatorBank::IsSimulatorName(name)) {
        return {};
    }
    return DeviceAccessHint(DevicePath(name), error.SystemError);
}

OpenResult SystemPorts::Open(const std::string& name) {
    if (sim::SimulatorBank::IsSimulatorName(name)) {
        return simulators_.Open(name);
    }
    if (name.empty()) {
        return {nullptr, OpenFailure::kNotFound, static_cast<uint32_t>(ENOENT)};
    }
    return PosixSerialPort::Open(DevicePath(name));
}

}  // namespace ostra
