#pragma once

#include "ui/win32/Win32Api.h"

#include <functional>
#include <string>

namespace ostra::ui {

// The running program's end of the channel that later starts and other programs reach: a
// hidden window titled exactly "BRELO Ostra" from the start, as they find the program. A
// version code sent to it as WM_COPYDATA is handed on, and answered with 1 like any
// WM_COPYDATA; a later start's activation asks for the window the user works in. As a top-level
// window it also hears what Windows tells only those: the session's end and ports that come and
// go. Each handler may stay empty.
class InstanceServer {
  public:
    InstanceServer();
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    HWND Handle() const { return window_; }

    // What a WM_COPYDATA with dwData 0 carries: the text up to its first zero byte.
    std::function<void(const std::string& code)> CodeReceived;
    // A later start activated this window: the window the user works in should come forward.
    std::function<void()> FrontRequested;
    // Whether the session may end now (WM_QUERYENDSESSION); none: always.
    std::function<bool()> SessionEndQueried;
    // A serial port came or went (WM_DEVICECHANGE).
    std::function<void()> PortsChanged;

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
};

// The version code a WM_COPYDATA carries: its bytes up to the first zero, never more than its
// count; empty for any other kind of data.
std::string CopiedCode(const COPYDATASTRUCT& data);

}  // namespace ostra::ui
