#pragma once

#include <string>

#include "programmer/ProgError.h"
#include "programmer/SerialPort.h"
#include "sim/SimSerialPort.h"

namespace ostra {

// Turns the port names users give into ports: "SIM" or "SIM:<chip>" (any case) is the built-in
// simulated programmer, a name with a "/" is a device path, and a bare name such as ttyUSB0
// lives in /dev.
class SystemPorts : public PortOpener {
  public:
    OpenResult Open(const std::string& name) override;
    static std::string DevicePath(const std::string& name);
    // Whether a device of that name is on the machine now (never for the simulator's names).
    static bool IsDevicePresent(const std::string& name);
    // What to do when the system refused the port to this user (EACCES, EPERM): which group
    // may use the device and how to join it. Empty for any other error.
    static std::string AccessHint(const std::string& name, const EProgError& error);
    sim::SimulatorBank& Simulators() { return simulators_; }

  private:
    sim::SimulatorBank simulators_;
};

}  // namespace ostra
