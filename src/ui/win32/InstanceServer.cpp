/*
 * Keeps a hidden top-level window and turns the messages it gets into calls of the server's
 * handlers. The window's user data points to the InstanceServer from WM_NCCREATE until the
 * destructor clears it, and Procedure leaves messages outside that span to Windows. Handlers run
 * inside Procedure, on the thread that created the window, which therefore needs a message loop.
 */
#include "ui/win32/InstanceServer.h"

#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/InstanceMessage.h"
#include "ui/win32/WideText.h"

namespace ostra::ui {

namespace {

constexpr const wchar_t* kClass = L"OstraApplication";
// Posted to itself so that the window the user works in comes forward after the activation.
constexpr UINT kBringForward = WM_APP + 1;

// A port arrived or left; the system also broadcasts the news for volumes and others.
bool IsPortNews(WPARAM event, LPARAM data) {
    // The event is checked first because data points to a device header only for some events.
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) {
        return false;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    return header != nullptr && header->dbch_devicetype == DBT_DEVTYP_PORT;
}

}  // namespace

std::string CopiedCode(const COPYDATASTRUCT& data) {
    if (data.dwData != 0 || data.lpData == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(data.lpData);
    // The sender need not end its text with a zero, so the search stops at cbData or
    // kMaxMessageBytes, whichever is smaller. Five bytes A, B, 0, C, D give "AB".
    const std::size_t count = std::min<std::size_t>(data.cbData, kMaxMessageBytes);
    return std::string(bytes, strnlen(bytes, count));
}

InstanceServer::InstanceServer() {
    // A class is registered once per process, however many servers are made. If that fails, no
    // window can be created from it and the check below throws.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClass;
        ::RegisterClassExW(&windowClass);
        return true;
    }();
    (void)registered;
    // No size and no taskbar button: showing it shows nothing.
    window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, Wide(kApplicationTitle).c_str(), WS_POPUP,
                                0, 0, 0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        throw std::runtime_error("the window that other programs reach could not be created");
    }
}

// The pointer is cleared first, so that the messages sent during DestroyWindow reach no handler of
// an object that is going away.
InstanceServer::~InstanceServer() {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

LRESULT CALLBACK InstanceServer::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<InstanceServer*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (data != nullptr && data->dwData == 0 && self->CodeReceived) {
                self->CodeReceived(CopiedCode(*data));
            }
            return kMessageAnswer;
        }
        case WM_ACTIVATE:
            // An activation that also shows the window posts the request twice, so FrontRequested
            // must bear being called again.
            if (LOWORD(wParam) != WA_INACTIVE) {
                ::PostMessageW(window, kBringForward, 0, 0);
            }
            break;
        case WM_SHOWWINDOW:
            if (wParam != FALSE) {
                ::PostMessageW(window, kBringForward, 0, 0);
            }
            break;
        case WM_QUERYENDSESSION:
            // The conditional applies to the whole condition: a missing handler or one that
            // returns true gives TRUE, and FALSE objects to the session's end.
            return !self->SessionEndQueried || self->SessionEndQueried() ? TRUE : FALSE;
        case WM_DEVICECHANGE:
            if (self->PortsChanged && IsPortNews(wParam, lParam)) {
                self->PortsChanged();
            }
            return TRUE;
        case kBringForward:
            if (self->FrontRequested) {
                self->FrontRequested();
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ostra::ui
