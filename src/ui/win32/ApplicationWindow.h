#pragma once

#include "ui/win32/Win32Api.h"

#include <functional>
#include <string>

namespace ostra::ui {

// The program's hidden window, titled exactly "BRELO Ostra" from the start, as callers find the
// program: a later start brings it forward (it passes that on to the window the user works
// in), and a version code sent to it as WM_COPYDATA reaches the same handling as one sent to
// the main window.
class ApplicationWindow {
  public:
    // What a WM_COPYDATA with dwData 0 carries: the text up to its first zero byte.
    using CodeHandler = std::function<void(const std::string& code)>;
    using FrontHandler = std::function<void()>;
    // Whether the session may end now (WM_QUERYENDSESSION); none: always.
    using SessionEndHandler = std::function<bool()>;
    // A serial port came or went (WM_DEVICECHANGE).
    using PortsHandler = std::function<void()>;

    ApplicationWindow(CodeHandler onCode, FrontHandler onFront, SessionEndHandler onSessionEnd = {},
                      PortsHandler onPorts = {});
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    HWND Handle() const { return window_; }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CodeHandler onCode_;
    FrontHandler onFront_;
    SessionEndHandler onSessionEnd_;
    PortsHandler onPorts_;
    HWND window_ = nullptr;
};

// The version code a WM_COPYDATA carries: its bytes up to the first zero, never more than its
// count; empty for any other kind of data.
std::string CopiedCode(const COPYDATASTRUCT& data);

}  // namespace ostra::ui
