#pragma once

// The Win32 headers for the drawer. windows.h defines CreateWindow as a macro, which would
// rename the toolkit's CreateWindow wherever both are seen: the drawer calls CreateWindowExW.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#undef CreateWindow
