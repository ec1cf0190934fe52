#pragma once

#include <string>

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
    sim::SimulatorBank& Simulators() { return simulators_; }

  private:
    sim::SimulatorBank simulators_;
};

}  // namespace ostra
