/*
 * Works out the display scale and centred window positions.
 */
#include "ui/win32/ScreenPlace.h"

#include <algorithm>

namespace ostra::ui {

double ScreenScale() {
    HDC screen = ::GetDC(nullptr);
    // 144 dpi gives 1.5.
    const double scale = ::GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
    ::ReleaseDC(nullptr, screen);
    return scale;
}

POINT CentredOver(HWND over, int width, int height) {
    RECT around;
    if (over != nullptr && ::IsWindowVisible(over)) {
        ::GetWindowRect(over, &around);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    }
    // For an area 800 wide starting at 100, a width of 400 gives left 300; a width of 1200 would
    // give -100 and is held at 0.
    return {std::max<LONG>(0, around.left + (around.right - around.left - width) / 2),
            std::max<LONG>(0, around.top + (around.bottom - around.top - height) / 2)};
}

}  // namespace ostra::ui
