/*
 * Reads the demo switch from the environment and builds the matching port lister.
 */
#include "forms/DemoMode.h"

#include <cstdlib>
#include <cstring>

namespace ostra::forms {

bool DemoModeRequested() {
    const char* value = std::getenv("OSTRA_DEMO");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::function<std::vector<SerialPortInfo>()> PortListFor(bool demo) {
    if (!demo) {
        return [] { return ListSerialPorts(); };
    }
    // The machine's ports are read at each call, so one plugged in later shows up in the next
    // list.
    return [] {
        std::vector<SerialPortInfo> ports = ListSerialPorts();
        SerialPortInfo simulator;
        simulator.Name = kDemoPort;
        simulator.Model = "simulated programmer";
        ports.push_back(simulator);
        return ports;
    };
}

}  // namespace ostra::forms
