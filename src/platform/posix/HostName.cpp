/*
 * Gives this machine's host name, or empty text when the system call fails.
 */
#include "platform/HostName.h"

#include <unistd.h>

#include <climits>

namespace ostra {

std::string ThisHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

}  // namespace ostra
