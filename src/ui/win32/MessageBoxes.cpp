/*
 * Shows plain messages in the system's message box, and questions with button texts of the
 * caller's choice in a window of its own. For a question, Box creates the window, Lay measures the
 * texts and places the controls, and Ask runs a message loop until a button is pressed, in that
 * order. Procedure and Ask share only the answer, which Procedure writes through the pointer in
 * the window's user data.
 */
#include "ui/win32/MessageBoxes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/InstanceMessage.h"
#include "ui/win32/ScreenPlace.h"
#include "ui/win32/WideText.h"

namespace ostra::ui {

namespace {

// Both identifiers differ from IDOK and IDCANCEL, so the commands that Enter and Escape send match
// neither button.
constexpr int kYesId = 1001;
constexpr int kNoId = 1002;

// Places at 96 dpi, as a message box has them.
constexpr int kMargin = 11;
constexpr int kIconSize = 32;
constexpr int kTextWidth = 360;
constexpr int kButtonHeight = 23;
constexpr int kButtonWidth = 75;
constexpr int kButtonPadding = 20;
constexpr int kButtonGap = 7;
constexpr int kRowGap = 14;

// While the answer is kNone, the loop in Ask goes on.
enum class Answer { kNone, kYes, kNo };

LRESULT CALLBACK Procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* answer = reinterpret_cast<Answer*>(::GetWindowLongPtrW(box, GWLP_USERDATA));
    switch (message) {
        case WM_COMMAND:
            // Only a button answers: Enter and Escape come as IDOK and IDCANCEL.
            if (answer != nullptr && HIWORD(wParam) == BN_CLICKED) {
                if (LOWORD(wParam) == kYesId) {
                    *answer = Answer::kYes;
                } else if (LOWORD(wParam) == kNoId) {
                    *answer = Answer::kNo;
                }
            }
            return 0;
        // Swallowed because the default would destroy the window and leave Ask waiting for an
        // answer that no button could give any more.
        case WM_CLOSE:
            return 0;
        // Zero lacks the DC_HASDEFID mark, so IsDialogMessageW finds no default button for Enter
        // to press.
        case DM_GETDEFID:
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(box, message, wParam, lParam);
}

// The result is kept, so after a failed registration every later call throws as well.
void RegisterClassOnce() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kChoiceBoxClass;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    if (!registered) {
        throw std::runtime_error("the question box could not be registered");
    }
}

// The text's size in the font when it wraps at width.
SIZE Measure(HFONT font, const std::wstring& text, int width, UINT flags) {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, font);
    // With DT_WORDBREAK the height grows with the lines, and a word longer than width widens the
    // result. With DT_SINGLELINE the width given does not limit the text, so 0 will do.
    RECT room{0, 0, width, 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &room, DT_CALCRECT | flags);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return {room.right - room.left, room.bottom - room.top};
}

// Owns its window and font. The window holds the address of answer_, so a Box must stay where it
// was made and cannot be copied.
class Box {
  public:
    Box(HWND owner, const std::wstring& caption) : owner_(owner) {
        RegisterClassOnce();
        scale_ = ScreenScale();
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
        // Created hidden and without a size, since the size is known only once Lay has measured
        // the texts.
        window_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kChoiceBoxClass, caption.c_str(),
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, owner, nullptr,
                                    ::GetModuleHandleW(nullptr), &answer_);
        // The destructor does not run when the constructor throws, so the font has to be released
        // here.
        if (window_ == nullptr) {
            ::DeleteObject(font_);
            throw std::runtime_error("the question box could not be created");
        }
        ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    // The window goes first, taking its children with it, because they still use the font.
    ~Box() {
        ::DestroyWindow(window_);
        ::DeleteObject(font_);
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    void Lay(const std::wstring& text, const std::wstring& yes, const std::wstring& no) {
        const int margin = Scaled(kMargin);
        const int icon = Scaled(kIconSize);
        const SIZE textSize = Measure(font_, text, Scaled(kTextWidth), DT_WORDBREAK);
        const int textLeft = margin + icon + margin;
        HWND picture = Child(L"STATIC", L"", SS_ICON, margin, margin, icon, icon, 0);
        ::SendMessageW(picture, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_QUESTION)), 0);
        Child(L"STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX, textLeft, margin, textSize.cx,
              textSize.cy, 0);

        // At scale 1, a caption 40 wide needs 60 and gets the least width, 75; one 80 wide gets
        // 100.
        const auto buttonWidth = [&](const std::wstring& caption) {
            return std::max<int>(
                Scaled(kButtonWidth),
                Measure(font_, caption, 0, DT_SINGLELINE).cx + Scaled(kButtonPadding));
        };
        const int yesWidth = buttonWidth(yes);
        const int noWidth = buttonWidth(no);
        const int rowWidth = yesWidth + Scaled(kButtonGap) + noWidth;
        // At scale 1, a text 200 wide and 15 high beside two buttons of 75 gives max(54 + 200 +
        // 11, 157 + 22) = 265. The row starts at 11 + 32 + 14 = 57 from the top, and at 265 - 11 -
        // 157 = 97 from the left, which aligns it to the right margin.
        const int clientWidth =
            std::max<int>(textLeft + textSize.cx + margin, rowWidth + 2 * margin);
        const int rowTop = margin + std::max<int>(icon, textSize.cy) + Scaled(kRowGap);
        const int yesLeft = clientWidth - margin - rowWidth;
        // Tab follows the order of creation, so yes comes before no.
        Child(L"BUTTON", yes.c_str(), BS_PUSHBUTTON | WS_TABSTOP, yesLeft, rowTop, yesWidth,
              Scaled(kButtonHeight), kYesId);
        Child(L"BUTTON", no.c_str(), BS_PUSHBUTTON | WS_TABSTOP,
              yesLeft + yesWidth + Scaled(kButtonGap), rowTop, noWidth, Scaled(kButtonHeight),
              kNoId);

        // The styles must match those the window was created with, or the client area comes out at
        // another size than the controls were laid out for.
        RECT frame{0, 0, clientWidth, rowTop + Scaled(kButtonHeight) + margin};
        ::AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE,
                             WS_EX_DLGMODALFRAME);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        const POINT corner = CentredOver(owner_, width, height);
        ::SetWindowPos(window_, nullptr, corner.x, corner.y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool Ask() {
        // An owner that was already disabled, or none at all, is left as it is, so that this box
        // does not enable a window that something else holds disabled.
        const bool ownerWasEnabled = owner_ != nullptr && ::IsWindowEnabled(owner_);
        if (ownerWasEnabled) {
            ::EnableWindow(owner_, FALSE);
        }
        ::ShowWindow(window_, SW_SHOW);
        ::SetForegroundWindow(window_);
        // On the box itself, not on a button, so that no key answers before the user has chosen.
        ::SetFocus(window_);
        ::MessageBeep(MB_ICONQUESTION);
        MSG msg;
        // The loop takes messages for all windows of the thread, so the others go on painting and
        // their timers go on running meanwhile.
        while (answer_ == Answer::kNone) {
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                // The program ends: the outer loop must see it too.
                ::PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 1);
                // The answer is still kNone here, so Ask returns false, just as for the no button.
                break;
            }
            if (!::IsDialogMessageW(window_, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        // The owner is enabled before the box is hidden; while it is disabled, Windows would pass
        // the activation to some other window.
        if (ownerWasEnabled) {
            ::EnableWindow(owner_, TRUE);
            ::SetActiveWindow(owner_);
        }
        ::ShowWindow(window_, SW_HIDE);
        return answer_ == Answer::kYes;
    }

  private:
    // Rounds to the nearest pixel: at scale 1.25, 75 becomes 93.75 and so 94.
    int Scaled(int value) const { return static_cast<int>(std::lround(value * scale_)); }
    // For a child window the menu argument carries the identifier that WM_COMMAND reports.
    // WM_SETFONT does not hand over the font, which stays the Box's to delete.
    HWND Child(const wchar_t* kind, const wchar_t* text, DWORD style, int left, int top, int width,
               int height, int id) {
        HWND child =
            ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, left, top, width,
                              height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return child;
    }

    HWND owner_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    double scale_ = 1.0;
    Answer answer_ = Answer::kNone;
};

}  // namespace

void ShowMessageBox(HWND owner, forms::MessageKind kind, const std::string& caption,
                    const std::string& text) {
    // A kind other than these two gets a box without an icon.
    UINT icon = 0;
    if (kind == forms::MessageKind::kInformation) {
        icon = MB_ICONINFORMATION;
    } else if (kind == forms::MessageKind::kError) {
        icon = MB_ICONERROR;
    }
    ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | icon);
}

// Returns only once the user has chosen or the program ends; false covers both no and the
// program's end.
bool AskChoice(HWND owner, const std::string& caption, const std::string& text,
               const std::string& yes, const std::string& no) {
    Box box(owner, Wide(caption));
    box.Lay(Wide(text), Wide(yes), Wide(no));
    return box.Ask();
}

void ShowFailure(HWND owner, const std::string& message) {
    ShowMessageBox(owner, forms::MessageKind::kError, kApplicationTitle, message);
}

}  // namespace ostra::ui
