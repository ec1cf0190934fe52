/*
 * Quotes a shell argument by the Windows rules on this platform.
 */
#include "platform/ShellArgument.h"

namespace ostra {

std::string ShellArgument(std::string_view text) {
    return WindowsShellArgument(text);
}

}  // namespace ostra
