#include "ui/win32/ProgramWindows.h"

#include "platform/InstanceMessage.h"

namespace ostra::ui {

ProgramWindows::ProgramWindows(forms::AppEnvironment& environment, Win32Toolkit& toolkit)
    : toolkit_(toolkit), program_(environment, toolkit) {
    application_ = std::make_unique<ApplicationWindow>(
        [this](const std::string& code) { SelectByCode(code); }, [this] { BringToFront(); });
    auto& main = static_cast<Win32FormWindow&>(program_.MainForm().Window());
    main.SetMessageHook([this](UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
        if (message != WM_COPYDATA) {
            return false;
        }
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data != nullptr && data->dwData == 0) {
            SelectByCode(CopiedCode(*data));
        }
        result = kMessageAnswer;
        return true;
    });
}

void ProgramWindows::SelectByCode(const std::string& code) {
    try {
        program_.MainForm().SelectItemByVersion(code);
    } catch (const std::exception& failure) {
        program_.MainForm().Window().ShowMessage(forms::MessageKind::kError, kApplicationTitle,
                                                 failure.what());
    }
}

void ProgramWindows::BringToFront() {
    for (const char* name : {"ProgForm", "MainForm", "WarningForm"}) {
        Win32FormWindow* window = toolkit_.Window(name);
        if (window != nullptr && window->Visible()) {
            HWND handle = window->Handle();
            if (::IsIconic(handle)) {
                ::FlashWindow(handle, TRUE);
            } else {
                ::SetForegroundWindow(handle);
            }
            return;
        }
    }
}

}  // namespace ostra::ui
