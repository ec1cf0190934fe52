/*
 * Implements three window classes, with one window procedure each, and the setters for what they
 * show. Each procedure first offers a message to CommonMessage and handles the rest itself. A
 * control's settings live in a ControlState on the heap, which StateOf creates on first use and
 * CommonMessage deletes at WM_NCDESTROY. Mouse input on pictures and splitters goes to the
 * Win32FormWindow that the parent window keeps in its GWLP_USERDATA, with the control given by its
 * id.
 */
#include "ui/win32/CustomControls.h"

#include <windowsx.h>

#include "ui/win32/WicPicture.h"
#include "ui/win32/FormWindow.h"

namespace ostra::ui {

const wchar_t* const kPanelClass = L"OstraPanel";
const wchar_t* const kSplitterClass = L"OstraSplitter";
const wchar_t* const kPictureClass = L"OstraPicture";

namespace {

// What each custom control keeps, in its GWLP_USERDATA.
struct ControlState {
    // Not owned: WM_SETFONT stores the sender's handle, and nothing here deletes it.
    HFONT Font = nullptr;
    bool Border = false;
    bool Vertical = true;
    bool Exclamation = false;
    // Owned: deleted when another bitmap replaces it and when the window is destroyed.
    HBITMAP Bitmap = nullptr;
    // A splitter being dragged: where in the bar the mouse took hold of it.
    bool Dragging = false;
    int Grip = 0;
};

// Creates the state when a window has none yet, so setters and messages may come in any order. Use
// it only on windows of these three classes, because whatever the slot holds is taken for a
// ControlState.
ControlState& StateOf(HWND window) {
    auto* state = reinterpret_cast<ControlState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) {
        state = new ControlState;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    return *state;
}

// The control must be a direct child of the form's window, whose slot is read as a form without a
// check. An empty slot gives null, which the callers test for.
Win32FormWindow* FormOf(HWND control) {
    return reinterpret_cast<Win32FormWindow*>(
        ::GetWindowLongPtrW(::GetParent(control), GWLP_USERDATA));
}

// Takes off the offset of the Win32 ids: a child with the id kControlIdBase + 7 is control 7.
forms::ControlId IdOf(HWND control) {
    return ::GetDlgCtrlID(control) - Win32FormWindow::kControlIdBase;
}

// Handles what all three share: the font, the state's end.
bool CommonMessage(HWND window, UINT message, WPARAM wParam, LRESULT& result) {
    // True means that result is the final answer; false leaves the message to the calling
    // procedure.
    switch (message) {
        case WM_SETFONT:
            StateOf(window).Font = reinterpret_cast<HFONT>(wParam);
            result = 0;
            return true;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(StateOf(window).Font);
            return true;
        case WM_NCDESTROY: {
            // Reads the slot directly, since StateOf would create a missing state just to have it
            // deleted.
            auto* state =
                reinterpret_cast<ControlState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
            if (state != nullptr && state->Bitmap != nullptr) {
                ::DeleteObject(state->Bitmap);
            }
            delete state;
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            result = 0;
            // Not reported as handled, because DefWindowProcW has its own clean-up to do for this
            // message.
            return false;
        }
        default:
            return false;
    }
}

void PaintPanel(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    const ControlState& state = StateOf(window);
    if (state.Border) {
        ::FrameRect(dc, &client, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }
    // Holds 255 characters and the closing zero; a longer caption is drawn cut off.
    wchar_t caption[256];
    const int length = ::GetWindowTextW(window, caption, 256);
    if (length > 0) {
        HGDIOBJ old = ::SelectObject(dc, state.Font);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(dc, caption, length, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(dc, old);
    }
    ::EndPaint(window, &paint);
}

// The mark as the design's bitmap of 53 by 225 pixels shows it, stretched to the control.
void PaintExclamation(HDC dc, const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Maps design units to pixels, dropping the fraction: in an area 106 wide, 26.5 lands 53
    // pixels from the left edge.
    const auto x = [&](double design) { return area.left + static_cast<int>(design * width / 53); };
    const auto y = [&](double design) {
        return area.top + static_cast<int>(design * height / 225);
    };
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    // The old brush is kept so that it can be selected again at the end: a brush must not be
    // deleted while a device context still holds it.
    HGDIOBJ oldBrush = ::SelectObject(dc, red);
    // The null pen leaves the shapes without an outline.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    // The bar narrows downwards from 41 design units to 14; the dot below it is 30 by 30.
    const POINT bar[] = {{x(6), y(14)},  {x(15), y(6)},     {x(26.5), y(4)},  {x(38), y(6)},
                         {x(47), y(14)}, {x(33.5), y(158)}, {x(19.5), y(158)}};
    ::Polygon(dc, bar, static_cast<int>(std::size(bar)));
    ::Ellipse(dc, x(11.5), y(177), x(41.5), y(207));
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(red);
}

void PaintPicture(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    const ControlState& state = StateOf(window);
    // The mark wins over a bitmap, and since nothing resets the flag, a control once given the
    // mark keeps showing it. With neither, only the background is seen.
    if (state.Exclamation) {
        PaintExclamation(dc, client);
    } else if (state.Bitmap != nullptr) {
        DrawPictureFitted(dc, state.Bitmap, client);
    }
    ::EndPaint(window, &paint);
}

// Shift and Ctrl come with the mouse message in wParam. It has no flags for Alt and the Windows
// keys, so those are asked of GetKeyState, where a negative value means held down.
forms::Modifiers HeldKeys(WPARAM wParam) {
    forms::Modifiers held = 0;
    if ((wParam & MK_SHIFT) != 0) {
        held |= forms::kShiftKey;
    }
    if ((wParam & MK_CONTROL) != 0) {
        held |= forms::kControlKey;
    }
    if (::GetKeyState(VK_MENU) < 0) {
        held |= forms::kAltKey;
    }
    if (::GetKeyState(VK_LWIN) < 0 || ::GetKeyState(VK_RWIN) < 0) {
        held |= forms::kMetaKey;
    }
    return held;
}

LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (CommonMessage(window, message, wParam, result)) {
        return result;
    }
    switch (message) {
        case WM_PAINT:
            PaintPanel(window);
            return 0;
        case WM_ERASEBKGND:
            // Claims the erasing as done: PaintPanel fills the whole client area anyway, and
            // erasing first would flicker.
            return 1;
        case WM_SETTEXT:
            // The default handling stores the text, so it must come before the repaint, which
            // reads the caption back from the window.
            result = ::DefWindowProcW(window, message, wParam, lParam);
            ::InvalidateRect(window, nullptr, TRUE);
            return result;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK PictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (CommonMessage(window, message, wParam, result)) {
        return result;
    }
    switch (message) {
        case WM_PAINT:
            PaintPicture(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            if (Win32FormWindow* form = FormOf(window)) {
                form->PictureMouseDown(IdOf(window), HeldKeys(wParam));
            }
            return 0;
        // The double-click stands for the second press: it is told first, then the press.
        case WM_LBUTTONDBLCLK:
            if (Win32FormWindow* form = FormOf(window)) {
                form->PictureDoubleClicked(IdOf(window));
                // Windows sends the second press of a double-click as this message in place of
                // WM_LBUTTONDOWN, so without this call the form would miss a press.
                form->PictureMouseDown(IdOf(window), HeldKeys(wParam));
            }
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK SplitterProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (CommonMessage(window, message, wParam, result)) {
        return result;
    }
    ControlState& state = StateOf(window);
    switch (message) {
        case WM_SETCURSOR:
            ::SetCursor(::LoadCursorW(nullptr, state.Vertical ? IDC_SIZEWE : IDC_SIZENS));
            // TRUE ends the handling here; the default would put the class's arrow back.
            return TRUE;
        case WM_LBUTTONDOWN:
            state.Dragging = true;
            // The grip stays fixed for the whole drag. The capture taken next keeps the moves
            // coming when the mouse leaves the narrow bar.
            state.Grip = state.Vertical ? GET_X_LPARAM(lParam) : GET_Y_LPARAM(lParam);
            ::SetCapture(window);
            return 0;
        case WM_MOUSEMOVE:
            if (state.Dragging) {
                // These macros keep the sign, which matters because a captured mouse left of or
                // above the bar has negative coordinates.
                POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                ::MapWindowPoints(window, ::GetParent(window), &point, 1);
                // Measured in the parent, so the result does not depend on where the bar has moved
                // meanwhile: the mouse at 150 with a grip of 2 gives 148.
                const int edge = (state.Vertical ? point.x : point.y) - state.Grip;
                if (Win32FormWindow* form = FormOf(window)) {
                    form->SplitterMoved(IdOf(window), edge);
                }
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (state.Dragging) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this
                // procedure; that inner call then finds no drag and does nothing. When the capture
                // was lost to another window, there is nothing to release.
                state.Dragging = false;
                if (message == WM_LBUTTONUP) {
                    ::ReleaseCapture();
                }
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(window, &paint);
            RECT client;
            ::GetClientRect(window, &client);
            ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
            ::EndPaint(window, &paint);
            return 0;
        }
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void Register(const wchar_t* name, WNDPROC procedure, UINT style) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
}

}  // namespace

void RegisterCustomControls() {
    // The initialiser of a local static runs once, on the first call, so later calls do not
    // register the classes again.
    static const bool registered = [] {
        Register(kPanelClass, PanelProcedure, CS_HREDRAW | CS_VREDRAW);
        Register(kSplitterClass, SplitterProcedure, 0);
        // Without CS_DBLCLKS, Windows would send no WM_LBUTTONDBLCLK. The two redraw styles
        // repaint the whole control on a change of size, as fitted contents then move and scale.
        Register(kPictureClass, PictureProcedure, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
        return true;
    }();
    (void)registered;
}

// Needs no repaint: the direction decides the cursor and the axis of the drag, while the bar looks
// the same either way.
void SetSplitterVertical(HWND splitter, bool vertical) {
    StateOf(splitter).Vertical = vertical;
}

void SetExclamation(HWND picture) {
    StateOf(picture).Exclamation = true;
    ::InvalidateRect(picture, nullptr, TRUE);
}

// Takes over the bitmap, so the caller must not delete it afterwards. The one held before is
// deleted first, so the new handle must be a different one.
void SetPictureBitmap(HWND picture, HBITMAP bitmap) {
    ControlState& state = StateOf(picture);
    if (state.Bitmap != nullptr) {
        ::DeleteObject(state.Bitmap);
    }
    state.Bitmap = bitmap;
    ::InvalidateRect(picture, nullptr, TRUE);
}

void SetPanelBorder(HWND panel, bool border) {
    StateOf(panel).Border = border;
    ::InvalidateRect(panel, nullptr, TRUE);
}

}  // namespace ostra::ui
