/*
 * Sends port names either to the simulator bank or to the machine's devices. Each method here
 * tests for a simulator name first, so none reaches the device functions.
 */
#include "programming/SystemPorts.h"

#include "platform/DeviceAccess.h"
#include "platform/DevicePorts.h"

namespace ostra {

bool SystemPorts::IsDevicePresent(const std::string& name) {
    return !name.empty() && !sim::SimulatorBank::IsSimulatorName(name) && DevicePresent(name);
}

std::string SystemPorts::AccessHint(const std::string& name, const EProgError& error) {
    // Neither name stands for a device file with access rights.
    if (name.empty() || sim::SimulatorBank::IsSimulatorName(name)) {
        return {};
    }
    return DeviceAccessHint(DevicePath(name), error.SystemError);
}

OpenResult SystemPorts::Open(const std::string& name) {
    if (sim::SimulatorBank::IsSimulatorName(name)) {
        return simulators_.Open(name);
    }
    return OpenDevicePort(name);
}

}  // namespace ostra
