#pragma once

#include <string>
#include <string_view>

namespace ostra {

// One argument of a command printed for the user to run, quoted only where it must be, so that
// the system's usual shell hands it back unchanged: a POSIX shell, or on Windows cmd.exe with
// the C runtime's argument rules.
std::string ShellArgument(std::string_view text);

// The two rules themselves, so that each can be tried on any system.
std::string PosixShellArgument(std::string_view text);
std::string WindowsShellArgument(std::string_view text);

}  // namespace ostra
