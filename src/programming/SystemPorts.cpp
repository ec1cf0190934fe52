#include "programming/SystemPorts.h"

#include "programming/DevicePorts.h"

namespace ostra {

OpenResult SystemPorts::Open(const std::string& name) {
    if (sim::SimulatorBank::IsSimulatorName(name)) {
        return simulators_.Open(name);
    }
    return OpenDevicePort(name);
}

}  // namespace ostra
