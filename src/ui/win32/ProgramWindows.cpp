/*
 * Ties the program's forms to what other programs and the system send: version codes, calls to
 * come forward, end-of-session questions and news of ports. The constructor hooks both the
 * application window and the main window, so a code reaches SelectByCode either way. The front
 * window is looked up afresh at each request, because it changes as forms open and close.
 */
#include "ui/win32/ProgramWindows.h"

#include "platform/InstanceMessage.h"

namespace ostra::ui {

ProgramWindows::ProgramWindows(forms::AppEnvironment& environment, Win32Toolkit& toolkit,
                               const std::string& catalogNote)
    : toolkit_(toolkit), program_(environment, toolkit) {
    // The environment gets a plain pointer to this object's member, so it must not be used for end
    // requests once this object is gone.
    environment.Ends = &sessionEnds_;
    application_ = std::make_unique<ApplicationWindow>(
        [this](const std::string& code) { SelectByCode(code); }, [this] { BringToFront(); },
        [this] {
            Win32FormWindow* front = FrontWindow();
            return sessionEnds_.MayEndSession(front != nullptr ? front->Handle() : nullptr);
        },
        [this] { toolkit_.PortsChanged(); });
    // The unchecked cast holds because Win32Toolkit makes its windows as Win32FormWindows.
    auto& main = static_cast<Win32FormWindow&>(program_.MainForm().Window());
    if (!catalogNote.empty()) {
        main.ShowFootNote("Showing the " + catalogNote);
    }
    main.SetMessageHook([this](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_COPYDATA) {
            return false;
        }
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Only data tagged 0 is read as a code, but other WM_COPYDATA messages get the same
        // answer.
        if (data != nullptr && data->dwData == 0) {
            SelectByCode(CopiedCode(*data));
        }
        result = kMessageAnswer;
        return true;
    });
}

void ProgramWindows::SelectByCode(const std::string& code) {
    // A failed selection is shown as an error message and does not pass on into the message
    // handlers that call this.
    try {
        program_.MainForm().SelectItemByVersion(code);
    } catch (const std::exception& failure) {
        program_.MainForm().Window().ShowMessage(forms::MessageKind::kError, kApplicationTitle,
                                                 failure.what());
    }
}

Win32FormWindow* ProgramWindows::FrontWindow() const {
    // The order decides: with ProgForm and MainForm both visible, ProgForm is the front window.
    for (const char* name : {"ProgForm", "MainForm", "WarningForm"}) {
        Win32FormWindow* window = toolkit_.Window(name);
        if (window != nullptr && window->Visible()) {
            return window;
        }
    }
    return nullptr;
}

void ProgramWindows::BringToFront() {
    Win32FormWindow* window = FrontWindow();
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
