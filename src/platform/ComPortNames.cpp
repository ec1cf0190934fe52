#include "platform/ComPortNames.h"

namespace ostra {

std::vector<std::string> ComPortNames(const std::vector<std::string>& systemPortNames) {
    std::vector<std::string> ports;
    for (std::string name : systemPortNames) {
        if (name.find("COM") == std::string::npos) {
            continue;
        }
        if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
            name.erase(colon, 1);
        }
        ports.push_back(std::move(name));
    }
    return ports;
}

}  // namespace ostra
