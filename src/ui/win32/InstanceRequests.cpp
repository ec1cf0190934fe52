/*
 * Connects the server window's handlers and the main window's message hook to the forms layer. The
 * handlers keep references to program, toolkit and sessionEnds, so these must live for as long as
 * messages can still arrive. The window in front is looked up when a request comes, not when the
 * handlers are set, so it may change freely in between.
 */
#include "ui/win32/InstanceRequests.h"

#include "platform/InstanceMessage.h"
#include "ui/win32/InstanceServer.h"
#include "ui/win32/SessionEndRequests.h"
#include "ui/win32/FormWindow.h"
#include "ui/win32/Toolkit.h"

namespace ostra::ui {

namespace {

// The window the user works in; null while none is shown.
Win32FormWindow* FrontWindow(forms::ProgramWindows& program) {
    // The cast is unchecked and holds only while program's windows are Win32FormWindow objects.
    return static_cast<Win32FormWindow*>(program.FrontWindow());
}

}  // namespace

void ConnectInstanceRequests(InstanceServer& server, forms::ProgramWindows& program) {
    server.CodeReceived = [&program](const std::string& code) {
        program.MainForm().VersionCodeReceived(code);
    };
    server.FrontRequested = [&program] { BringToFront(program); };
    auto& main = static_cast<Win32FormWindow&>(program.MainForm().Window());
    // A window has one hook, so this replaces any set before.
    main.SetMessageHook([&program](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_COPYDATA) {
            return false;
        }
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data != nullptr && data->dwData == 0) {
            program.MainForm().VersionCodeReceived(CopiedCode(*data));
        }
        result = kMessageAnswer;
        return true;
    });
}

void ConnectSystemRequests(InstanceServer& server, forms::ProgramWindows& program,
                           Win32Toolkit& toolkit, SessionEndRequests& sessionEnds) {
    server.SessionEndQueried = [&program, &sessionEnds] {
        Win32FormWindow* front = FrontWindow(program);
        // With no window shown, the question is put with a null owner.
        return sessionEnds.MayEndSession(front != nullptr ? front->Handle() : nullptr);
    };
    server.PortsChanged = [&toolkit] { toolkit.PortsChanged(); };
}

void BringToFront(forms::ProgramWindows& program) {
    Win32FormWindow* window = FrontWindow(program);
    if (window == nullptr) {
        return;
    }
    HWND handle = window->Handle();
    if (::IsIconic(handle)) {
        ::FlashWindow(handle, TRUE);
    } else {
        ::SetForegroundWindow(handle);
    }
}

}  // namespace ostra::ui
