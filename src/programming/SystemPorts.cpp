#include "programming/SystemPorts.h"

#include <cerrno>

#include "programmer/PosixSerialPort.h"

namespace ostra {

std::string SystemPorts::DevicePath(const std::string& name) {
    return name.find('/') != std::string::npos ? name : "/dev/" + name;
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
