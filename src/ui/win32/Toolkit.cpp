/*
 * Makes the form windows, runs the thread's message queue and passes on news of ports. Run is the
 * main loop, while ProcessPendingEvents handles what is waiting and returns; both offer a message
 * to TakeDialogMessage before they dispatch it. EndApplication ends Run by posting WM_QUIT.
 */
#include "ui/win32/Toolkit.h"

#include <shellapi.h>

#include "ui/win32/WideText.h"

namespace ostra::ui {

std::unique_ptr<forms::FormWindow> Win32Toolkit::CreateWindow(const forms::FormTable& table,
                                                              forms::FormWindow* owner,
                                                              forms::FormEvents& events) {
    // A null owner stays null through the cast, and so does an owner that is no Win32FormWindow.
    auto window =
        std::make_unique<Win32FormWindow>(table, dynamic_cast<Win32FormWindow*>(owner), events);
    // The map only borrows the window, which the caller owns; a later window of the same table
    // name takes its place.
    windows_[table.Name] = window.get();
    return window;
}

void Win32Toolkit::ProcessPendingEvents() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that runs the program.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!TakeDialogMessage(msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void Win32Toolkit::Beep() {
    ::MessageBeep(MB_OK);
}

bool Win32Toolkit::OpenAddress(const std::string& address) {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 for success and an error code otherwise.
    return result > 32;
}

// Windows tells every top-level window of ports that come and go (WM_DEVICECHANGE), so no
// monitor is needed: the application window hands the news on to PortsChanged.
void Win32Toolkit::WatchPorts(std::unique_ptr<PortMonitor>, std::function<void()> changed) {
    portsChanged_ = std::move(changed);
}

void Win32Toolkit::PortsChanged() {
    if (portsChanged_) {
        portsChanged_();
    }
}

void Win32Toolkit::EndApplication() {
    // Repeated calls post a single WM_QUIT.
    if (!ending_) {
        ending_ = true;
        ::PostQuitMessage(0);
    }
}

int Win32Toolkit::Run() {
    MSG msg;
    BOOL got = 0;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (!TakeDialogMessage(msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, which is why the loop tests for more
    // than 0; an error ends it with 1.
    return got == 0 ? static_cast<int>(msg.wParam) : 1;
}

Win32FormWindow* Win32Toolkit::Window(const std::string& name) const {
    const auto found = windows_.find(name);
    return found == windows_.end() ? nullptr : found->second;
}

}  // namespace ostra::ui
