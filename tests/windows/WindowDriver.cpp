// Drives the running ostra.exe from outside as another program would, through window
// messages: ostra-tests-drive COMMAND FORM [CONTROL [TEXT]]
//   visible FORM          exit 0 when the form's window is shown
//   count FORM            prints how many windows of the form are shown
//   caption FORM          prints the window's caption (UTF-8)
//   text FORM CONTROL     prints the control's text (UTF-8)
//   set FORM CONTROL TEXT gives the control the text
//   click FORM CONTROL    presses the button (without waiting for what it starts)
//   focus FORM            prints the name of the form's control that has the keyboard, or none
//   keys FORM KEY...      presses the keys as the keyboard does, into whatever has the keyboard:
//                         a letter or digit, or Tab, Return, Up, Down
//   runlog                prints the run log's path
//   shot FORM FILE        saves what the screen shows of the form's window as a PNG file
// FORM is a table's name (WarningForm, MainForm, ProgForm), CONTROL a control's name in it.
#include "ui/win32/Win32Api.h"

#include <wincodec.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "forms/MainFormTable.h"
#include "forms/ProgFormTable.h"
#include "forms/WarningFormTable.h"
#include "platform/Console.h"
#include "platform/Utf8Path.h"
#include "programming/RunRecord.h"
#include "ui/win32/WideText.h"
#include "ui/win32/FormWindow.h"

namespace {

using namespace ostra;

const forms::FormTable* TableNamed(const std::string& name) {
    for (const forms::FormTable* table :
         {&forms::WarningFormDesign(), &forms::MainFormDesign(), &forms::ProgFormDesign()}) {
        if (table->Name == name) {
            return table;
        }
    }
    return nullptr;
}

// The shown form windows whose first control is the form's first control: the forms share
// their window class, and only their controls tell them apart.
std::vector<HWND> ShownForms(const forms::FormTable& table) {
    struct Search {
        const forms::FormTable* Table;
        std::vector<HWND> Found;
    } search{&table, {}};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<Search*>(parameter);
            wchar_t className[32] = {};
            ::GetClassNameW(window, className, 32);
            if (lstrcmpW(className, L"OstraForm") != 0 || !::IsWindowVisible(window)) {
                return TRUE;
            }
            HWND first = ::GetDlgItem(window, ui::Win32FormWindow::kControlIdBase);
            wchar_t firstClass[32] = {};
            ::GetClassNameW(first, firstClass, 32);
            const std::string kind = ui::Utf8(firstClass);
            const auto& control = search->Table->Controls.front();
            const bool matches =
                (control.Kind == forms::ControlKind::kPicture && kind == "OstraPicture") ||
                (control.Kind == forms::ControlKind::kTreeView && kind == "SysTreeView32") ||
                (control.Kind == forms::ControlKind::kGroupBox && kind == "Button");
            if (matches) {
                search->Found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The control of the form window that has the keyboard (or holds the window that has it, as a
// combo box holds its edit field); null when none has.
HWND FocusedControl(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(form, nullptr), &info)) {
        return nullptr;
    }
    for (HWND at = info.hwndFocus; at != nullptr; at = ::GetParent(at)) {
        if (::GetParent(at) == form) {
            return at;
        }
    }
    return nullptr;
}

// A key's virtual-key code by the name a script gives it; 0 for none.
WORD KeyNamed(const std::string& name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    const std::pair<const char*, WORD> named[] = {
        {"Tab", VK_TAB}, {"Return", VK_RETURN}, {"Up", VK_UP}, {"Down", VK_DOWN}};
    for (const auto& [text, key] : named) {
        if (name == text) {
            return key;
        }
    }
    return 0;
}

// The window as the screen shows it, through the Windows Imaging Component's PNG encoder.
bool SaveShot(HWND window, const std::wstring& file) {
    RECT frame;
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* target = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    const bool saved =
        SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&target, nullptr)) &&
        SUCCEEDED(target->Initialize(nullptr)) &&
        SUCCEEDED(target->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
        SUCCEEDED(target->SetPixelFormat(&format)) &&
        SUCCEEDED(target->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 4,
                                      static_cast<UINT>(width * height * 4),
                                      static_cast<BYTE*>(bits))) &&
        SUCCEEDED(target->Commit()) && SUCCEEDED(encoder->Commit());
    for (IUnknown* object : std::initializer_list<IUnknown*>{target, encoder, stream, factory}) {
        if (object != nullptr) {
            object->Release();
        }
    }
    ::DeleteObject(bitmap);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareConsole();
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    if (arguments.size() >= 2 && arguments[1] == "runlog") {
        std::printf("%s\n", Utf8FromPath(DefaultRunRecordFile()).c_str());
        return 0;
    }
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: ostra-tests-drive COMMAND FORM [CONTROL [TEXT]]\n");
        return 2;
    }
    const std::string& command = arguments[1];
    const forms::FormTable* table = TableNamed(arguments[2]);
    if (table == nullptr) {
        std::fprintf(stderr, "no form %s\n", arguments[2].c_str());
        return 2;
    }
    const std::vector<HWND> shown = ShownForms(*table);
    if (command == "count") {
        std::printf("%zu\n", shown.size());
        return 0;
    }
    if (command == "visible") {
        return shown.empty() ? 1 : 0;
    }
    if (command == "caption" && !shown.empty()) {
        wchar_t text[512] = {};
        ::SendMessageW(shown.front(), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", ui::Utf8(text).c_str());
        return 0;
    }
    if (command == "focus" && !shown.empty()) {
        const HWND focused = FocusedControl(shown.front());
        const forms::ControlId id =
            focused != nullptr ? ::GetDlgCtrlID(focused) - ui::Win32FormWindow::kControlIdBase
                               : forms::kNoControl;
        const bool named = id >= 0 && id < static_cast<forms::ControlId>(table->Controls.size());
        std::printf("%s\n", named ? (*table)[id].Name.c_str() : "none");
        return 0;
    }
    if (shown.empty() || arguments.size() < 4) {
        std::fprintf(stderr, "%s is not shown\n", table->Name.c_str());
        return 1;
    }
    if (command == "keys") {
        std::vector<INPUT> inputs;
        for (std::size_t i = 3; i < arguments.size(); ++i) {
            const WORD key = KeyNamed(arguments[i]);
            if (key == 0) {
                std::fprintf(stderr, "no key %s\n", arguments[i].c_str());
                return 2;
            }
            INPUT down{};
            down.type = INPUT_KEYBOARD;
            down.ki.wVk = key;
            INPUT up = down;
            up.ki.dwFlags = KEYEVENTF_KEYUP;
            inputs.push_back(down);
            inputs.push_back(up);
        }
        const UINT sent =
            ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        return sent == inputs.size() ? 0 : 1;
    }
    if (command == "shot") {
        return SaveShot(shown.front(), ui::Wide(arguments[3])) ? 0 : 1;
    }
    const forms::ControlId id = table->Find(arguments[3]);
    HWND control = ::GetDlgItem(shown.front(), id + ui::Win32FormWindow::kControlIdBase);
    if (id == forms::kNoControl || control == nullptr) {
        std::fprintf(stderr, "no control %s\n", arguments[3].c_str());
        return 2;
    }
    if (command == "text") {
        wchar_t text[8192] = {};
        ::SendMessageW(control, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", ui::Utf8(text).c_str());
        return 0;
    }
    if (command == "set" && arguments.size() >= 5) {
        const std::wstring text = ui::Wide(arguments[4]);
        ::SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return 0;
    }
    if (command == "click") {
        ::PostMessageW(control, BM_CLICK, 0, 0);
        return 0;
    }
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
}
