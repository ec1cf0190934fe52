#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/PortMemory.h"
#include "platform/PortList.h"

namespace ostra::forms {

// The demo (OSTRA_DEMO=1) offers the built-in simulated programmer as the port "SIM" and leaves
// the user's remembered port alone. A normal start never offers it: a board "programmed" on the
// simulator by mistake would look done.
inline constexpr const char* kDemoPort = "SIM";

bool DemoModeRequested();

// The machine's serial ports, and in the demo "SIM" after them.
std::function<std::vector<SerialPortInfo>()> PortListFor(bool demo);

// Remembers "SIM" for the demo and writes nothing.
class DemoPortMemory : public PortMemory {
  public:
    std::string Read() override { return kDemoPort; }
    void Write(const std::string&) override {}
};

}  // namespace ostra::forms
