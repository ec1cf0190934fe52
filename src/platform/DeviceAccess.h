#pragma once

#include <cstdint>
#include <string>

namespace ostra {

// What to do when the system refused a device to this user: for an access refusal (EACCES,
// EPERM), the group that may use the device, as read from the device, and how to join it;
// empty for any other error, or when the device cannot be examined. One implementation per
// platform.
std::string DeviceAccessHint(const std::string& devicePath, uint32_t systemError);

}  // namespace ostra
