#pragma once

#include <string>

#include "platform/SerialPort.h"
#include "programmer/ProgError.h"
#include "sim/SimSerialPort.h"

namespace ostra {

// Turns the port names users give into ports: "SIM" or "SIM:<chip>" (any case) is the built-in
// simulated programmer; every other name is one of the system's ports (programming/DevicePorts.h).
class PortsByName : public PortOpener {
  public:
    OpenResult Open(const std::string& name) override;
    // Whether a device of that name is on the machine now (never for the simulator's names).
    static bool IsDevicePresent(const std::string& name);
    // What to do when the system refused the port to this user (EACCES, EPERM): which group
    // may use the device and how to join it. For a name that is no device but a file in the
    // current folder, how to give that file. Empty for any other error.
    static std::string AccessHint(const std::string& name, const EProgError& error);
    sim::SimulatorBank& Simulators() { return simulators_; }

  private:
    sim::SimulatorBank simulators_;
};

}  // namespace ostra
