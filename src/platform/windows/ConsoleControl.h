#pragma once

#include <windows.h>

namespace ostra {

// The console control handler that InstallInterruptHandler installs. Declared here for the
// tests: nothing can close a console under them.
BOOL WINAPI OnConsoleControl(DWORD event);

}  // namespace ostra
