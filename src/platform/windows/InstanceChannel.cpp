#include "platform/InstanceChannel.h"

namespace ostra {

// The desktop program is not built for Windows yet, so there is never a running one to ask.
SendResult SendToRunningProgram(const std::vector<uint8_t>&, int) {
    return {SendStatus::kFailed, 0,
            "there is no ostra window to talk to on Windows; select works only where the "
            "desktop program runs"};
}

}  // namespace ostra
