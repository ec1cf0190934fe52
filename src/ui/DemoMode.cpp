/*
 * Reads the demo switch from the environment and builds the matching port lister, which queries
 * the ports anew at each call and puts the demo port last.
 */
#include "ui/DemoMode.h"

#include <cstdlib>
#include <cstring>

#include "programmer/PortList.h"

namespace ostra::ui {

bool DemoModeRequested() {
    const char* value = std::getenv("OSTRA_DEMO");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::function<std::vector<std::string>()> PortListFor(bool demo) {
    if (!demo) {
        return [] { return ListSerialPorts(); };
    }
    return [] {
        std::vector<std::string> ports = ListSerialPorts();
        ports.emplace_back(kDemoPort);
        return ports;
    };
}

}  // namespace ostra::ui
