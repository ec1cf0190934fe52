#include "platform/DeviceAccess.h"

namespace ostra {

// Windows refuses a port it has given to another program, not to a user: there is no group to
// join, and the error's own text says enough.
std::string DeviceAccessHint(const std::string& /*devicePath*/, uint32_t /*systemError*/) {
    return {};
}

}  // namespace ostra
