#pragma once

#include "ui/win32/Win32Api.h"

namespace ostra::ui {

// Screen pixels per 96-dpi pixel, the unit every place of the windows is designed in.
double ScreenScale();

// Where a window of this size goes so that it is centred over over (when that window is shown)
// or else over the desktop's work area; never above or left of the screen's corner.
POINT CentredOver(HWND over, int width, int height);

}  // namespace ostra::ui
