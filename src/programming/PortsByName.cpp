/*
 * Sends each port name either to the built-in simulator or to the system's devices. Every method
 * tests for a simulator name before any device call, so such a name is never looked up as a
 * device.
 */
#include "programming/PortsByName.h"

#include <filesystem>
#include <system_error>

#include "platform/DeviceAccess.h"
#include "platform/DevicePorts.h"
#include "platform/Utf8Path.h"

namespace ostra {

bool PortsByName::IsDevicePresent(const std::string& name) {
    return !name.empty() && !sim::SimulatorBank::IsSimulatorName(name) && DevicePresent(name);
}

std::string PortsByName::AccessHint(const std::string& name, const EProgError& error) {
    if (name.empty() || sim::SimulatorBank::IsSimulatorName(name)) {
        return {};
    }
    const std::string device = DevicePath(name);
    // The two differ only when DevicePath has changed the name; for a name it leaves alone there
    // is no second place to look.
    if (error.Code == kPortNotAvailable && device != name) {
        // A bare name is a device; a user who made a link here, as ostra-sim --link does,
        // easily gives it bare.
        std::error_code ignored;
        // The error_code overloads do not throw: a lookup that fails counts as not found, and the
        // hint cannot replace the port error with one of its own.
        if (!std::filesystem::exists(PathFromUtf8(device), ignored) &&
            std::filesystem::exists(PathFromUtf8(name), ignored)) {
            return "There is no " + device + "; for the " + name + " in this folder, give ./" +
                   name + ".";
        }
    }
    return DeviceAccessHint(device, error.SystemError);
}

OpenResult PortsByName::Open(const std::string& name) {
    if (sim::SimulatorBank::IsSimulatorName(name)) {
        return simulators_.Open(name);
    }
    return OpenDevicePort(name);
}

}  // namespace ostra
