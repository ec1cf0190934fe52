#pragma once

#include <string>

#include "programmer/SerialPort.h"
#include "sim/SimSerialPort.h"

namespace ostra {

// Turns the port names users give into ports: "SIM" or "SIM:<chip>" (any case) is the built-in
// simulated programmer; every other name is one of the system's ports (programming/DevicePorts.h).
class SystemPorts : public PortOpener {
  public:
    OpenResult Open(const std::string& name) override;
    sim::SimulatorBank& Simulators() { return simulators_; }

  private:
    sim::SimulatorBank simulators_;
};

}  // namespace ostra
