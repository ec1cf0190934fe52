/*
 * Turns a form table into a native window with child controls and reports input back through the
 * form's event interface. The constructor builds the window hidden, and messages reach Handle only
 * once that is done; Show or ShowModal then places and displays it. A control is named by its
 * index in the table, which also indexes drawn_, where its handle, place, font and flags are kept.
 * Places are in design units and become pixels when a control is moved. Nested controls lie
 * directly on the window, so the code itself applies a parent's position, font and visibility to
 * what it holds.
 */
#include "ui/win32/FormWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/win32/CustomControls.h"
#include "ui/win32/MessageBoxes.h"
#include "ui/win32/ScreenPlace.h"
#include "ui/win32/WicPicture.h"
#include "ui/win32/WideText.h"

namespace ostra::ui {

namespace {

using forms::ControlKind;

// The constructor registers this name and TakeDialogMessage compares against it, so both must use
// the same one.
constexpr const wchar_t* kFormClass = L"OstraForm";
// A combo box's window is as tall as its open list.
constexpr int kComboListHeight = 200;
// Nor does its list grow wider than this for what the entries are.
constexpr int kComboListMaxWidth = 480;
// A panel keeps this much room inside its border line, as the design's panels do.
constexpr int kPanelInset = 2;

// A negative lfHeight asks for the height of the characters without their internal leading. A
// PixelHeight of 13 at scale 1.5 gives 19.5, which becomes -20. The caller owns the font and must
// delete it.
HFONT MakeFont(const forms::FontStyle& font, double scale) {
    LOGFONTW table{};
    table.lfHeight = -static_cast<LONG>(std::lround(font.PixelHeight * scale));
    table.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    table.lfCharSet = DEFAULT_CHARSET;
    table.lfQuality = DEFAULT_QUALITY;
    table.lfPitchAndFamily = font.FixedPitch ? FIXED_PITCH | FF_MODERN : DEFAULT_PITCH | FF_SWISS;
    const std::wstring family = Wide(font.Family);
    // One place fewer than the array holds, so the zero from the initialisation stays behind a
    // long name as its terminator.
    family.copy(table.lfFaceName, LF_FACESIZE - 1);
    return ::CreateFontIndirectW(&table);
}

// The length asked for first may exceed what is copied, so the string is cut back to the copied
// count. The extra character is room for the terminator.
std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// A memo shows its lines with the line ends the edit control wants.
std::wstring MemoText(const std::vector<std::string>& lines) {
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines and not after the last one, so an empty list gives an empty
        // text.
        if (i > 0) {
            text += L"\r\n";
        }
        text += Wide(lines[i]);
    }
    return text;
}

// Undoes the edit control's line ends when text is read back: "a\r\nb" becomes "a\nb".
std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// A group box paints only its frame and caption, and the controls it holds lie on the window
// beside it: it fills its inside itself.
LRESULT CALLBACK GroupBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR) {
    if (message == WM_ERASEBKGND) {
        RECT inside;
        ::GetClientRect(window, &inside);
        ::FillRect(reinterpret_cast<HDC>(wParam), &inside, ::GetSysColorBrush(COLOR_BTNFACE));
        // Tells the system that the background is done, so nothing else erases it.
        return 1;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// For a message loop: gives a form's window the first look at messages meant for it or its
// controls. True means the message is used up and must not be translated or dispatched.
bool TakeDialogMessage(MSG& msg) {
    HWND root = msg.hwnd != nullptr ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root == nullptr) {
        return false;
    }
    // The class name fits whole, and a longer name is cut to fifteen characters, which still
    // cannot compare equal to it.
    wchar_t className[16] = {};
    ::GetClassNameW(root, className, 16);
    if (lstrcmpW(className, kFormClass) != 0) {
        return false;
    }
    // Read only after the class is known, because other windows may keep something else in this
    // slot. It is null once the destructor has cleared it.
    auto* window = reinterpret_cast<Win32FormWindow*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
    return window != nullptr && window->TakeDialogMessage(msg);
}

// Leaves the window hidden until Show. Throws std::runtime_error if the window or one of its
// controls cannot be created.
Win32FormWindow::Win32FormWindow(const forms::FormTable& table, Win32FormWindow* owner,
                                 forms::FormEvents& events)
    : table_(table), events_(events), owner_(owner) {
    // A local static is initialised once per process, so further forms skip the registration. The
    // common and custom control classes must exist before Build creates controls of them.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{
            sizeof(INITCOMMONCONTROLSEX),
            ICC_STANDARD_CLASSES | ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&controls);
        RegisterCustomControls();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kFormClass;
        ::RegisterClassExW(&windowClass);
        return true;
    }();
    (void)registered;
    scale_ = ScreenScale();

    const DWORD style = table.Resizable ? WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN
                                        : WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD extended = table.Resizable ? WS_EX_APPWINDOW : WS_EX_DLGMODALFRAME;
    // The table gives the client area while CreateWindowExW wants the outer size, so the borders
    // and the caption are added around it.
    RECT frame{0, 0, Scaled(table.ClientSize.Width), Scaled(table.ClientSize.Height)};
    ::AdjustWindowRectEx(&frame, style, FALSE, extended);
    window_ = ::CreateWindowExW(extended, kFormClass, Wide(table.Caption).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, owner ? owner->Handle() : nullptr,
                                nullptr, ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        throw std::runtime_error("the window " + table.Name + " could not be created");
    }
    // Made before Build, since FontOf falls back on it when neither a control nor its parents have
    // a font.
    font_ = MakeFont(table.Font, scale_);
    Build();
    // Until here Procedure leaves messages to the default handling, so no event fires on
    // half-built controls.
    built_ = true;
}

// The stored pointer is cleared before the window is destroyed, so messages sent during
// destruction do not reach this object. The window takes its children and the tooltip with it, and
// the fonts go last, when no control uses them any more.
Win32FormWindow::~Win32FormWindow() {
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    for (Drawn& drawn : drawn_) {
        if (drawn.Font != nullptr) {
            ::DeleteObject(drawn.Font);
        }
        if (drawn.Background != nullptr) {
            ::DeleteObject(drawn.Background);
        }
    }
    ::DeleteObject(font_);
}

// Design units to pixels, rounded to the nearest: 13 at scale 1.25 is 16.25 and gives 16.
int Win32FormWindow::Scaled(int value) const {
    return static_cast<int>(std::lround(value * scale_));
}

void Win32FormWindow::Build() {
    // The slots exist for the whole table before the loop, because At is used for parents as well
    // as for the control itself. Place and SetVisible look for children from id + 1 on, so a
    // parent must stand before its children in the table.
    drawn_.assign(table_.Controls.size(), Drawn{});
    tips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    for (const forms::ControlEntry& control : table_.Controls) {
        Drawn& drawn = At(control.Id);
        drawn.Place = control.Place;
        // A timer has no window. Its slot keeps an empty handle, which Move and UpdateVisibility
        // test for.
        if (control.Kind == ControlKind::kTimer) {
            continue;
        }
        drawn.Window = MakeControl(control);
        // The control's own font must be stored before FontOf looks for it below.
        if (control.Font) {
            drawn.Font = MakeFont(*control.Font, scale_);
        }
        ::SendMessageW(drawn.Window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(control.Id)),
                       FALSE);
        ::EnableWindow(drawn.Window, control.Enabled);
        // MakeControl creates the control with no size; this gives it its place.
        Move(control.Id);
    }
    ArrangeTabOrder();
}

// Climbs from the control through its parents and takes the first font found, so a font set on a
// panel holds for what lies in it too.
HFONT Win32FormWindow::FontOf(forms::ControlId id) const {
    for (; id != forms::kWindow; id = table_[id].Parent) {
        if (At(id).Font != nullptr) {
            return At(id).Font;
        }
    }
    return font_;
}

// A combo box's entries and its selection field are one line of its font high.
void Win32FormWindow::MeasureEntry(MEASUREITEMSTRUCT& item) const {
    // The control identifier is the table id plus kControlIdBase. One outside the table leaves the
    // height as it came.
    const forms::ControlId id = static_cast<int>(item.CtlID) - kControlIdBase;
    if (id < 0 || id >= static_cast<int>(drawn_.size())) {
        return;
    }
    HDC dc = ::GetDC(window_);
    HGDIOBJ old = ::SelectObject(dc, FontOf(id));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(window_, dc);
    item.itemHeight = static_cast<UINT>(metrics.tmHeight);
}

// The name, and after it what the entry is, greyed.
void Win32FormWindow::DrawEntry(const DRAWITEMSTRUCT& item) const {
    const forms::ControlId id = static_cast<int>(item.CtlID) - kControlIdBase;
    if (id < 0 || id >= static_cast<int>(drawn_.size())) {
        return;
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // There is no entry to draw, as in an empty list: the background painted above is enough.
    if (item.itemID == static_cast<UINT>(-1)) {
        return;
    }
    // The answer may be CB_ERR, which is -1. It is raised to 0 before it becomes unsigned, where
    // it would turn into a huge length.
    const auto length = ::SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    std::wstring name(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    ::SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(name.data()));
    name.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT room = item.rcItem;
    room.left += Scaled(2);
    ::DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &room,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // Details run parallel to the box's entries: SetEntries fills both in the same order, and the
    // box has no sorting style that would break the match.
    const std::vector<std::wstring>& details = At(id).Details;
    if (item.itemID < details.size() && !details[item.itemID].empty()) {
        // DT_CALCRECT measures without drawing. At scale 1, with the entry starting at 0 and a
        // name 50 pixels wide, the name runs from 2 to 52 and the detail starts at 64.
        RECT measured = room;
        ::DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &measured,
                    DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        room.left = measured.right + Scaled(12);
        // A selected entry keeps the highlight's text colour for both parts, since grey would be
        // hard to read there.
        if (!selected) {
            ::SetTextColor(item.hDC, ::GetSysColor(COLOR_GRAYTEXT));
        }
        const std::wstring& detail = details[item.itemID];
        ::DrawTextW(item.hDC, detail.c_str(), static_cast<int>(detail.size()), &room,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if ((item.itemState & ODS_FOCUS) != 0) {
        ::DrawFocusRect(item.hDC, &item.rcItem);
    }
}

// Picks class and style, creates the child and then applies what needs an existing window. Font,
// place and enabled state are left to Build.
HWND Win32FormWindow::MakeControl(const forms::ControlEntry& control) {
    const wchar_t* windowClass = WC_STATICW;
    // Frames and the controls they hold are overlapping siblings, so a frame must leave out the
    // controls above it when it paints.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD extended = 0;
    // These kinds get no tab stop here even if the table marks them. ArrangeTabOrder adds the
    // style later for the ids listed in TabOrder.
    if (control.TabStop && control.Kind != ControlKind::kLabel &&
        control.Kind != ControlKind::kGroupBox && control.Kind != ControlKind::kPanel &&
        control.Kind != ControlKind::kBevel && control.Kind != ControlKind::kPicture &&
        control.Kind != ControlKind::kSplitter && control.Kind != ControlKind::kProgressBar) {
        style |= WS_TABSTOP;
    }
    switch (control.Kind) {
        case ControlKind::kLabel:
            style |= SS_NOPREFIX | (control.TextAlignment == forms::TextAlign::kRight    ? SS_RIGHT
                                    : control.TextAlignment == forms::TextAlign::kCentre ? SS_CENTER
                                                                                         : SS_LEFT);
            break;
        case ControlKind::kButton:
            windowClass = WC_BUTTONW;
            style |= control.DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            // If several buttons are marked, the last one in the table stays the default.
            if (control.DefaultButton) {
                default_ = control.Id;
            }
            break;
        case ControlKind::kEdit:
            windowClass = WC_EDITW;
            style |= ES_AUTOHSCROLL;
            extended |= WS_EX_CLIENTEDGE;
            break;
        case ControlKind::kMemo:
            windowClass = WC_EDITW;
            // TakeDialogMessage reads ES_MULTILINE and ES_READONLY back to decide whether Enter
            // belongs to the memo.
            style |= ES_MULTILINE | ES_AUTOVSCROLL | (control.ReadOnly ? ES_READONLY : 0) |
                     (control.VerticalScrollBar ? WS_VSCROLL : 0);
            extended |= control.Border ? WS_EX_CLIENTEDGE : 0;
            break;
        case ControlKind::kComboBox:
            // CBS_HASSTRINGS makes the box keep its entries' text, which DrawEntry reads back.
            windowClass = WC_COMBOBOXW;
            // Drawn here, so that each entry's name has what it is beside it.
            style |=
                CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
            break;
        case ControlKind::kTreeView:
            windowClass = WC_TREEVIEWW;
            // Scrolling sideways to a long name would hide the tree's lines: a cut name shows
            // whole in the tree's tooltip instead.
            style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                     TVS_NOHSCROLL | (control.HotTrack ? TVS_TRACKSELECT : 0);
            extended |= control.Border ? WS_EX_CLIENTEDGE : 0;
            break;
        case ControlKind::kGroupBox:
            windowClass = WC_BUTTONW;
            style |= BS_GROUPBOX;
            break;
        case ControlKind::kPanel:
            windowClass = kPanelClass;
            break;
        case ControlKind::kSplitter:
            windowClass = kSplitterClass;
            break;
        case ControlKind::kPicture:
            windowClass = kPictureClass;
            break;
        case ControlKind::kProgressBar:
            windowClass = PROGRESS_CLASSW;
            style |= control.Smooth ? PBS_SMOOTH : 0;
            break;
        case ControlKind::kBevel:
            style |= SS_ETCHEDHORZ;
            break;
        case ControlKind::kTimer:
            break;
    }
    // The parent is the window itself for nested controls too. The identifier carries an offset
    // that Handle, MeasureEntry and DrawEntry subtract again.
    HWND made = ::CreateWindowExW(
        extended, windowClass, Wide(control.Caption).c_str(), style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.Id + kControlIdBase)),
        ::GetModuleHandleW(nullptr), nullptr);
    if (made == nullptr) {
        throw std::runtime_error("the control " + control.Name + " could not be created");
    }
    switch (control.Kind) {
        case ControlKind::kTreeView:
            ::SendMessageW(made, TVM_SETINDENT, static_cast<WPARAM>(Scaled(control.Indent)), 0);
            break;
        case ControlKind::kPanel:
            SetPanelBorder(made, control.Border);
            break;
        case ControlKind::kGroupBox:
            ::SetWindowSubclass(made, GroupBoxProcedure, 0, 0);
            break;
        case ControlKind::kSplitter:
            // A splitter docked left or right separates areas lying side by side, so its bar is
            // vertical.
            SetSplitterVertical(made, control.Alignment == forms::Align::kLeft ||
                                          control.Alignment == forms::Align::kRight);
            break;
        case ControlKind::kPicture:
            if (control.Picture == "exclamation") {
                SetExclamation(made);
            }
            break;
        case ControlKind::kProgressBar:
            ::SendMessageW(made, PBM_SETRANGE32, 0, 100);
            break;
        default:
            break;
    }
    return made;
}

// Frames lie under the controls they hold, the outermost lowest; the keyboard visits the
// controls in the table's tab order.
void Win32FormWindow::ArrangeTabOrder() {
    // Walking backwards and sending each frame to the bottom leaves the first one lowest: with
    // frame 1 holding frame 4, 4 goes down first and then 1 beneath it.
    for (auto control = table_.Controls.rbegin(); control != table_.Controls.rend(); ++control) {
        if (control->Kind != ControlKind::kTimer && !table_.ChildrenOf(control->Id).empty()) {
            ::SetWindowPos(At(control->Id).Window, HWND_BOTTOM, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    // The z-order is also the order in which IsDialogMessageW visits controls on Tab. The first
    // control goes to the top and each further one right behind the one before it.
    HWND previous = HWND_TOP;
    for (const forms::ControlId id : table_.TabOrder) {
        HWND control = At(id).Window;
        ::SetWindowLongPtrW(control, GWL_STYLE,
                            ::GetWindowLongPtrW(control, GWL_STYLE) | WS_TABSTOP);
        ::SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control;
    }
}

HWND Win32FormWindow::FirstTabControl() const {
    // The table's tab order lies first among the children, then the rest of the tab stops.
    for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if ((::GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) != 0 && ::IsWindowVisible(child) &&
            ::IsWindowEnabled(child)) {
            return child;
        }
    }
    // No control can take the keyboard; WM_SETFOCUS then leaves the focus on the window itself.
    return nullptr;
}

// The remembered control counts only while it is a visible, enabled child of this window.
// Otherwise the first tab stop takes its place.
HWND Win32FormWindow::FocusTarget() const {
    if (lastFocus_ != nullptr && ::IsChild(window_, lastFocus_) && ::IsWindowVisible(lastFocus_) &&
        ::IsWindowEnabled(lastFocus_)) {
        return lastFocus_;
    }
    return FirstTabControl();
}

HWND Win32FormWindow::Control(forms::ControlId id) const {
    return At(id).Window;
}

// Windows inside a control, such as the edit field of a combo box, are not in the table and give
// kNoControl.
forms::ControlId Win32FormWindow::IdOf(HWND control) const {
    for (std::size_t i = 0; i < drawn_.size(); ++i) {
        if (drawn_[i].Window == control) {
            return static_cast<forms::ControlId>(i);
        }
    }
    return forms::kNoControl;
}

// Places are relative to the parent, so their sum up the chain is the position on the window,
// still in design units.
POINT Win32FormWindow::Origin(forms::ControlId id) const {
    POINT origin{0, 0};
    for (forms::ControlId at = id; at != forms::kWindow; at = table_[at].Parent) {
        origin.x += At(at).Place.Left;
        origin.y += At(at).Place.Top;
    }
    return origin;
}

void Win32FormWindow::Move(forms::ControlId id) {
    const Drawn& drawn = At(id);
    if (drawn.Window == nullptr) {
        return;
    }
    // The sum is scaled once. Scaling place by place would add up the rounding: 5 + 5 at 1.5 gives
    // 15, while 7.5 rounded twice gives 16.
    const POINT origin = Origin(id);
    int height = Scaled(drawn.Place.Height);
    if (table_[id].Kind == ControlKind::kComboBox) {
        height += Scaled(kComboListHeight);
    }
    ::MoveWindow(drawn.Window, Scaled(origin.x), Scaled(origin.y), Scaled(drawn.Place.Width),
                 height, TRUE);
}

// Enter is taken here, before IsDialogMessageW, which deals with Tab, the arrow keys and Escape.
bool Win32FormWindow::TakeDialogMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        // Enter in a multi-line edit is the edit's own; elsewhere it presses a button.
        wchar_t className[32] = {};
        ::GetClassNameW(msg.hwnd, className, 32);
        const bool memo = lstrcmpiW(className, WC_EDITW) == 0 &&
                          (::GetWindowLongPtrW(msg.hwnd, GWL_STYLE) & ES_MULTILINE) != 0 &&
                          (::GetWindowLongPtrW(msg.hwnd, GWL_STYLE) & ES_READONLY) == 0;
        if (!memo) {
            // The key is used up even when no button can be pressed.
            PressDefault();
            return true;
        }
    }
    return ::IsDialogMessageW(window_, &msg) != FALSE;
}

// The focused button goes before the default one only if the table asks for it. Neither is pressed
// while disabled, and the default button must be visible as well.
void Win32FormWindow::PressDefault() {
    const forms::ControlId focused = IdOf(::GetFocus());
    if (table_.EnterPressesFocusedButton && focused != forms::kNoControl &&
        table_[focused].Kind == ControlKind::kButton && ::IsWindowEnabled(At(focused).Window)) {
        events_.Clicked(focused);
        return;
    }
    if (default_ != forms::kNoControl && ::IsWindowEnabled(At(default_).Window) &&
        ::IsWindowVisible(At(default_).Window)) {
        events_.Clicked(default_);
    }
}

LRESULT CALLBACK Win32FormWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    // The pointer given to CreateWindowExW arrives here and is stored for the messages that
    // follow.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32FormWindow*>(create->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32FormWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // The pointer is null before WM_NCCREATE and after the destructor has cleared it, and built_
    // is false while the controls are still being made.
    if (self == nullptr || !self->built_) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT Win32FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT hooked = 0;
    // The hook sees a message first. If it returns true, its result is final and the handling
    // below is skipped.
    if (hook_ && hook_(message, wParam, lParam, hooked)) {
        return hooked;
    }
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // IsDialogMessageW sends this for Escape. Without CloseOnEscape it is swallowed.
            if (id == IDCANCEL) {
                if (table_.CloseOnEscape) {
                    Close();
                }
                return 0;
            }
            if (id == IDOK) {
                PressDefault();
                return 0;
            }
            // An identifier below the base gives a negative id and fails the test, as do
            // notifications from controls other than buttons.
            const forms::ControlId control = id - kControlIdBase;
            if (control >= 0 && control < static_cast<int>(drawn_.size()) &&
                table_[control].Kind == ControlKind::kButton && HIWORD(wParam) == BN_CLICKED) {
                events_.Clicked(control);
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            const forms::ControlId control = static_cast<int>(header->idFrom) - kControlIdBase;
            // SetTree sets quiet_ while it empties and refills the tree, so the changes it causes
            // itself raise no event.
            if (header->code == TVN_SELCHANGEDW && !quiet_) {
                events_.SelectionChanged(control);
            }
            return 0;
        }
        case WM_TIMER: {
            // The timer is killed before the event, so it fires once per StartTimer, and a handler
            // that starts it again does not have its new timer killed.
            const forms::ControlId control = static_cast<int>(wParam) - kControlIdBase;
            ::KillTimer(window_, wParam);
            events_.TimerFired(control);
            return 0;
        }
        case WM_ACTIVATE:
            // As a dialog does: the keyboard leaves with the window and comes back to the same
            // control. The default handling then gives the window itself the focus, which
            // WM_SETFOCUS hands on.
            if (LOWORD(wParam) == WA_INACTIVE) {
                // If the focus is already elsewhere, the control remembered before stays.
                HWND focused = ::GetFocus();
                if (focused != nullptr && ::IsChild(window_, focused)) {
                    lastFocus_ = focused;
                }
            }
            break;
        case WM_SETFOCUS:
            if (HWND target = FocusTarget()) {
                ::SetFocus(target);
            }
            return 0;
        case WM_CLOSE:
            // The default handling would destroy the window. Close hides it instead, so the form
            // can be shown again.
            Close();
            return 0;
        case WM_SIZE:
            if (footNote_ != nullptr) {
                // The status bar places itself along the bottom edge.
                ::SendMessageW(footNote_, WM_SIZE, 0, 0);
            }
            // A minimised window has no client area worth laying out.
            if (wParam != SIZE_MINIMIZED) {
                // The foot bar is taken off in pixels before scaling: a client area of 900 by 600
                // at scale 1.5 with a bar of 33 is reported as 600 by 378.
                const int height = std::max(0, HIWORD(lParam) - footHeight_);
                events_.Resized({static_cast<int>(std::lround(LOWORD(lParam) / scale_)),
                                 static_cast<int>(std::lround(height / scale_))});
            }
            return 0;
        case WM_GETMINMAXINFO:
            if (table_.Resizable) {
                // The limit applies to the outer size, so the foot bar and the frame are added to
                // the smallest client area.
                RECT least{0, 0, Scaled(table_.MinimumClientSize.Width),
                           Scaled(table_.MinimumClientSize.Height) + footHeight_};
                ::AdjustWindowRectEx(
                    &least, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                    static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
            }
            return 0;
        case WM_MEASUREITEM:
            MeasureEntry(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DRAWITEM:
            DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            const forms::ControlId control = IdOf(reinterpret_cast<HWND>(lParam));
            // A window outside the table keeps the default colours.
            if (control == forms::kNoControl) {
                break;
            }
            Drawn& drawn = At(control);
            if (drawn.Colour) {
                ::SetTextColor(dc, RGB(drawn.Colour->Red, drawn.Colour->Green, drawn.Colour->Blue));
            }
            // A read-only memo keeps the edit colour unless the table asks for the face.
            const bool editColour =
                table_[control].Kind == ControlKind::kMemo && !table_[control].FaceColour;
            // The colour behind the text and the returned brush come from the same index, so the
            // text shows no patches. System colour brushes belong to the system and must not be
            // deleted.
            const int background = editColour ? COLOR_WINDOW : COLOR_BTNFACE;
            ::SetBkColor(dc, ::GetSysColor(background));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(background));
        }
        case DM_GETDEFID:
            // IsDialogMessageW asks this to find the default button. It expects a control
            // identifier, so the offset is added back.
            if (default_ != forms::kNoControl) {
                return MAKELRESULT(default_ + kControlIdBase, DC_HASDEFID);
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

// The bar is made at the first call, and the window grows by its height so that the controls keep
// their room. Later calls change only the text and its tip.
void Win32FormWindow::ShowFootNote(const std::string& text) {
    if (footNote_ == nullptr) {
        const DWORD grip = table_.Resizable ? SBARS_SIZEGRIP : 0;
        footNote_ =
            ::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | grip, 0, 0, 0,
                              0, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (footNote_ == nullptr) {
            throw std::runtime_error("the foot line of " + table_.Name + " could not be created");
        }
        ::SendMessageW(footNote_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        ::SendMessageW(footNote_, WM_SIZE, 0, 0);
        RECT bar;
        ::GetWindowRect(footNote_, &bar);
        // Set before SetWindowPos, whose WM_SIZE subtracts it: at scale 1, a client height of 400
        // grows to 422 with a bar of 22, and Resized still gets 400.
        footHeight_ = bar.bottom - bar.top;
        RECT frame;
        ::GetWindowRect(window_, &frame);
        ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left,
                       frame.bottom - frame.top + footHeight_,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SendMessageW(footNote_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    // A text too long for the bar can be read whole in its tip.
    SetToolTip(footNote_, text);
}

void Win32FormWindow::SetCaption(const std::string& caption) {
    ::SetWindowTextW(window_, Wide(caption).c_str());
}

void Win32FormWindow::PlaceOnScreen() {
    if (placed_) {
        return;
    }
    // Done once, so a form hidden and shown again stays where the user left it. A foot bar added
    // before the first Show already counts in the height measured here.
    placed_ = true;
    RECT frame;
    ::GetWindowRect(window_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const bool overOwner =
        table_.Position == forms::FormPosition::kOwnerCentre && owner_ != nullptr;
    const POINT corner = CentredOver(overOwner ? owner_->Handle() : nullptr, width, height);
    ::SetWindowPos(window_, nullptr, corner.x, corner.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// On a window that is already visible this only brings it to the front; Shown is raised just when
// it was hidden before.
void Win32FormWindow::Show() {
    PlaceOnScreen();
    const bool wasVisible = Visible();
    if (!wasVisible) {
        // A window shown afresh starts at its first control, unless the form chose one.
        if (!focusChosen_) {
            // Must come before ShowWindow, which activates the window and so reaches FocusTarget
            // through WM_SETFOCUS.
            lastFocus_ = nullptr;
        }
        focusChosen_ = false;
    }
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    if (!wasVisible) {
        events_.Shown();
    }
}

// Runs its own message loop and returns when Hide clears modal_, when the window is no longer
// visible or when the program ends.
void Win32FormWindow::ShowModal() {
    HWND owner = owner_ != nullptr ? owner_->Handle() : nullptr;
    // Remembered so that an owner already disabled, for instance by another modal form, is not
    // enabled at the end of this function.
    const bool ownerWasEnabled = owner != nullptr && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        ::EnableWindow(owner, FALSE);
    }
    modal_ = true;
    Show();
    MSG msg;
    while (modal_ && Visible()) {
        // GetMessageW gives 0 for WM_QUIT, whose exit code is passed on, and -1 for an error,
        // which ends with code 1.
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program ends: the outer loop must see it too.
            ::PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 1);
            break;
        }
        if (TakeDialogMessage(msg)) {
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    modal_ = false;
    if (ownerWasEnabled) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
}

void Win32FormWindow::Hide() {
    // ShowModal tests this after each message, so its loop ends once the current handler returns.
    modal_ = false;
    if (owner_ != nullptr && ::IsWindowVisible(window_)) {
        // Before hiding, so that the owner, not another program, comes to the front.
        ::EnableWindow(owner_->Handle(), TRUE);
    }
    ::ShowWindow(window_, SW_HIDE);
}

// The form can refuse through CloseQuery. Closed comes after Hide, so its handler finds the window
// hidden; the window itself lives until the destructor.
void Win32FormWindow::Close() {
    if (!events_.CloseQuery()) {
        return;
    }
    Hide();
    events_.Closed();
}

bool Win32FormWindow::Visible() const {
    return ::IsWindowVisible(window_) != FALSE;
}

// Measures in the control's own font and returns design units, rounded up so that scaling back
// does not cut the text: 100 pixels at 1.5 is 66.7 and gives 67, which scales to 101.
int Win32FormWindow::TextWidth(forms::ControlId id, const std::string& text) const {
    HWND control = At(id).Window;
    HDC dc = ::GetDC(control);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    const std::wstring wide = Wide(text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return static_cast<int>(std::ceil(size.cx / scale_));
}

int Win32FormWindow::WidthForText(forms::ControlId id, const std::string& text) const {
    const int content = TextWidth(id, text) + 4;
    const int edges = 2 * ::GetSystemMetrics(SM_CXEDGE);
    switch (table_[id].Kind) {
        // The drop button is as wide as a vertical scroll bar. That measure is in pixels and is
        // turned into design units.
        case ControlKind::kComboBox:
            return content + edges +
                   static_cast<int>(std::ceil(::GetSystemMetrics(SM_CXVSCROLL) / scale_));
        case ControlKind::kEdit:
            return content + edges;
        default:
            return content;
    }
}

forms::Insets Win32FormWindow::FrameInsets(forms::ControlId id) const {
    switch (table_[id].Kind) {
        case ControlKind::kGroupBox: {
            // The caption's line sits on the top border; the sides are two-pixel etched lines.
            HWND box = At(id).Window;
            HDC dc = ::GetDC(box);
            HGDIOBJ old =
                ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(box, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics{};
            ::GetTextMetricsW(dc, &metrics);
            ::SelectObject(dc, old);
            ::ReleaseDC(box, dc);
            // Rounded up so that the contents start below the caption: a line of 19 pixels at 1.25
            // is 15.2 and gives 16.
            const int caption = static_cast<int>(std::ceil(metrics.tmHeight / scale_));
            return {2, caption, 2, 2};
        }
        case ControlKind::kPanel:
            return {kPanelInset, kPanelInset, kPanelInset, kPanelInset};
        default:
            return {};
    }
}

void Win32FormWindow::Place(forms::ControlId id, const forms::Rect& place) {
    // The children's stored places are relative and stay as they are; only their windows move.
    // When a parent goes from Left 10 to 30, a child at Left 5 goes from 15 to 35.
    At(id).Place = place;
    Move(id);
    // Controls held by a frame lie on the window itself: they move with it.
    for (forms::ControlId child = id + 1; child < static_cast<int>(drawn_.size()); ++child) {
        for (forms::ControlId parent = table_[child].Parent; parent != forms::kWindow;
             parent = table_[parent].Parent) {
            if (parent == id) {
                Move(child);
                break;
            }
        }
    }
}

void Win32FormWindow::SetText(forms::ControlId id, const std::string& text) {
    if (table_[id].Kind == ControlKind::kMemo) {
        // SetLines also puts the caret and the view back to the start.
        SetLines(id, {text});
        return;
    }
    ::SetWindowTextW(At(id).Window, Wide(text).c_str());
    if (table_[id].Kind == ControlKind::kLabel) {
        // A label on the face colour leaves no trace of a longer text.
        ::InvalidateRect(At(id).Window, nullptr, TRUE);
    }
}

std::string Win32FormWindow::Text(forms::ControlId id) const {
    return WithoutCarriageReturns(Utf8(WindowText(At(id).Window)));
}

void Win32FormWindow::SetTextColour(forms::ControlId id, Rgb colour) {
    // Only stored here: Handle applies it when the invalidated control asks for its colours to
    // repaint.
    At(id).Colour = colour;
    ::InvalidateRect(At(id).Window, nullptr, TRUE);
}

void Win32FormWindow::SetEnabled(forms::ControlId id, bool enabled) {
    ::EnableWindow(At(id).Window, enabled);
}

// The Shown flag is a control's own wish. It is visible only if its parents up to the window are
// shown as well.
bool Win32FormWindow::ShownWithParents(forms::ControlId id) const {
    for (forms::ControlId at = id; at != forms::kWindow; at = table_[at].Parent) {
        if (!At(at).Shown) {
            return false;
        }
    }
    return true;
}

void Win32FormWindow::UpdateVisibility(forms::ControlId id) {
    // SW_SHOWNA shows the window without activating it.
    if (At(id).Window != nullptr) {
        ::ShowWindow(At(id).Window, ShownWithParents(id) ? SW_SHOWNA : SW_HIDE);
    }
}

// Hiding a frame does not hide its siblings, so the later controls are worked out anew; those
// outside the frame come out as they were. A child hidden by its own flag stays hidden when its
// parent is shown again.
void Win32FormWindow::SetVisible(forms::ControlId id, bool visible) {
    At(id).Shown = visible;
    UpdateVisibility(id);
    for (forms::ControlId child = id + 1; child < static_cast<int>(drawn_.size()); ++child) {
        UpdateVisibility(child);
    }
}

// Taking the mark from a button that is not the current default leaves default_ alone and changes
// only the button's style.
void Win32FormWindow::SetDefault(forms::ControlId id, bool isDefault) {
    if (isDefault) {
        default_ = id;
    } else if (default_ == id) {
        default_ = forms::kNoControl;
    }
    ::SendMessageW(At(id).Window, BM_SETSTYLE,
                   static_cast<WPARAM>(isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), TRUE);
}

void Win32FormWindow::SetToolTip(forms::ControlId id, const std::string& tip) {
    SetToolTip(At(id).Window, tip);
}

// A tool is known by the window and the control's handle. Removing the old one first keeps a
// control from having two, and an empty tip ends there with none.
void Win32FormWindow::SetToolTip(HWND control, const std::string& tip) {
    std::wstring text = Wide(tip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId holds a window handle, and the tooltip subclasses that window to see the mouse itself,
    // so no messages need to be relayed.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    ::SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The maximum width makes a long tip wrap into several lines.
    if (!text.empty()) {
        ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, Scaled(400));
    }
}

void Win32FormWindow::Focus(forms::ControlId id) {
    // Setting the focus in a window that is not active would activate it; it waits instead.
    lastFocus_ = At(id).Window;
    // Tells the next Show to keep this choice instead of starting at the first control.
    focusChosen_ = !Visible();
    if (::GetActiveWindow() == window_) {
        ::SetFocus(lastFocus_);
    }
}

// RDW_UPDATENOW paints before the call returns, so a change shows even while the caller keeps the
// message loop waiting.
void Win32FormWindow::Repaint(forms::ControlId id) {
    ::RedrawWindow(At(id).Window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Replaces the whole text, then sets an empty selection at position 0 and scrolls to it, so the
// beginning shows.
void Win32FormWindow::SetLines(forms::ControlId id, const std::vector<std::string>& lines) {
    HWND memo = At(id).Window;
    ::SetWindowTextW(memo, MemoText(lines).c_str());
    ::SendMessageW(memo, EM_SETSEL, 0, 0);
    ::SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

// Replaces the empty range at the end, so the earlier text is not set again, and scrolls to the
// new line. The break goes before the line, hence none in an empty memo.
void Win32FormWindow::AddLine(forms::ControlId id, const std::string& line) {
    HWND memo = At(id).Window;
    const int length = ::GetWindowTextLengthW(memo);
    const std::wstring text = (length > 0 ? L"\r\n" : L"") + Wide(line);
    ::SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(length), length);
    ::SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

// The range is set before the position, because the bar holds the position within its range: 150
// of 200 would stop at 100 while the range from MakeControl still applied.
void Win32FormWindow::SetProgress(forms::ControlId id, const forms::ProgressState& state) {
    HWND bar = At(id).Window;
    ::SendMessageW(bar, PBM_SETBARCOLOR, 0,
                   RGB(state.Colour.Red, state.Colour.Green, state.Colour.Blue));
    ::SendMessageW(bar, PBM_SETRANGE32, 0, state.Maximum);
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(state.Position), 0);
}

void Win32FormWindow::SetEntries(forms::ControlId id,
                                 const std::vector<forms::ComboEntry>& entries) {
    HWND box = At(id).Window;
    // CB_RESETCONTENT empties the edit field too, so what stood there is put back at the end.
    const std::wstring kept = WindowText(box);
    ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
    At(id).Details.clear();
    // The open list is as wide as its widest entry needs, and never narrower than the box.
    int listWidth = 0;
    for (const forms::ComboEntry& entry : entries) {
        std::wstring line = Wide(entry.Text);
        ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        At(id).Details.push_back(Wide(entry.Detail));
        // Four spaces stand for the gap before the detail. A text 300 units wide needs 308, which
        // is 385 pixels at scale 1.25; one of 600 is capped at 480 units, which is 600 pixels.
        const std::string shown =
            entry.Detail.empty() ? entry.Text : entry.Text + "    " + entry.Detail;
        listWidth = std::max(listWidth, TextWidth(id, shown) + 8);
    }
    ::SendMessageW(box, CB_SETDROPPEDWIDTH,
                   static_cast<WPARAM>(std::min(Scaled(listWidth), Scaled(kComboListMaxWidth))), 0);
    ::SetWindowTextW(box, kept.c_str());
}

// With an index the box shows that entry and the text parameter is not used. Without one, clearing
// the selection also empties the field, so the text must be set afterwards.
void Win32FormWindow::ChooseEntry(forms::ControlId id, std::optional<std::size_t> index,
                                  const std::string& text) {
    HWND box = At(id).Window;
    if (index) {
        ::SendMessageW(box, CB_SETCURSEL, *index, 0);
    } else {
        ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowTextW(box, Wide(text).c_str());
    }
}

// Rebuilds the tree and keeps its handles: Items holds, under the same index as Groups, the items
// of each group. SelectNode and SelectedNode rely on this.
void Win32FormWindow::SetTree(forms::ControlId id,
                              const std::vector<forms::TreeGroupText>& groups) {
    Drawn& drawn = At(id);
    HWND tree = drawn.Window;
    // The selection goes with the old items. Its loss is reported once at the end, and not at all
    // if nothing was selected.
    const bool hadSelection = ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != 0;
    quiet_ = true;
    ::SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    drawn.Groups.clear();
    drawn.Items.clear();
    const auto insert = [tree](HTREEITEM parent, const std::string& text) {
        // pszText is not const, so it needs a writable buffer that lives through the send.
        std::wstring wide = Wide(text);
        TVINSERTSTRUCTW item{};
        item.hParent = parent;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT;
        item.item.pszText = wide.data();
        return reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    };
    for (const forms::TreeGroupText& group : groups) {
        HTREEITEM groupItem = insert(TVI_ROOT, group.Text);
        drawn.Groups.push_back(groupItem);
        // A group without items gets an empty list too, which keeps the indexes in step.
        std::vector<HTREEITEM>& items = drawn.Items.emplace_back();
        for (const std::string& text : group.Items) {
            items.push_back(insert(groupItem, text));
        }
    }
    // Cleared before the event, so a selection made by the handler is reported. The handles are
    // complete by then.
    quiet_ = false;
    if (hadSelection) {
        events_.SelectionChanged(id);
    }
}

// A group or item out of range is ignored. A changed selection is reported through
// TVN_SELCHANGEDW, as when the user makes it.
void Win32FormWindow::SelectNode(forms::ControlId id, const forms::TreeNode& node) {
    const Drawn& drawn = At(id);
    if (node.Group >= drawn.Groups.size()) {
        return;
    }
    HTREEITEM target = drawn.Groups[node.Group];
    if (node.Item) {
        if (*node.Item >= drawn.Items[node.Group].size()) {
            return;
        }
        ::SendMessageW(drawn.Window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(target));
        target = drawn.Items[node.Group][*node.Item];
    }
    ::SendMessageW(drawn.Window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(target));
    ::SendMessageW(drawn.Window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(target));
}

// Looks the handle up in the lists SetTree kept. A node without an Item is the group's own line.
std::optional<forms::TreeNode> Win32FormWindow::SelectedNode(forms::ControlId id) const {
    const Drawn& drawn = At(id);
    const auto selected =
        reinterpret_cast<HTREEITEM>(::SendMessageW(drawn.Window, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected == nullptr) {
        return std::nullopt;
    }
    for (std::size_t group = 0; group < drawn.Groups.size(); ++group) {
        if (drawn.Groups[group] == selected) {
            return forms::TreeNode{group, std::nullopt};
        }
        const std::vector<HTREEITEM>& items = drawn.Items[group];
        const auto found = std::find(items.begin(), items.end(), selected);
        if (found != items.end()) {
            return forms::TreeNode{group, static_cast<std::size_t>(found - items.begin())};
        }
    }
    return std::nullopt;
}

bool Win32FormWindow::LoadPicture(forms::ControlId id, const std::string& path) {
    HBITMAP bitmap = LoadPictureFile(Wide(path));
    // The control is given the result even when loading failed and the handle is null; the return
    // value tells the caller.
    SetPictureBitmap(At(id).Window, bitmap);
    return bitmap != nullptr;
}

// Uses the identifier that StopTimer and WM_TIMER expect. Starting a running timer replaces it, so
// the interval begins anew.
void Win32FormWindow::StartTimer(forms::ControlId id) {
    ::SetTimer(window_, static_cast<UINT_PTR>(id + kControlIdBase),
               static_cast<UINT>(table_[id].IntervalMs), nullptr);
}

void Win32FormWindow::StopTimer(forms::ControlId id) {
    ::KillTimer(window_, static_cast<UINT_PTR>(id + kControlIdBase));
}

void Win32FormWindow::ShowMessage(forms::MessageKind kind, const std::string& caption,
                                  const std::string& text) {
    // The window owns the box only while it is visible itself.
    ShowMessageBox(Visible() ? window_ : nullptr, kind, caption, text);
}

bool Win32FormWindow::AskYesNo(const std::string& caption, const std::string& text) {
    return AskChoice(caption, text, "Yes", "No");
}

bool Win32FormWindow::AskChoice(const std::string& caption, const std::string& text,
                                const std::string& yes, const std::string& no) {
    // Qualified, because the member of the same name hides the free function.
    return ui::AskChoice(Visible() ? window_ : nullptr, caption, text, yes, no);
}

void Win32FormWindow::PictureMouseDown(forms::ControlId id, forms::Modifiers held) {
    events_.MouseDown(id, held);
}

void Win32FormWindow::PictureDoubleClicked(forms::ControlId id) {
    events_.DoubleClicked(id);
}

// Turns the pixel position into design units relative to the splitter's parent, along the axis the
// bar moves on: 450 at scale 1.5 is 300, and with the parent's origin at 100 the event gets 200.
void Win32FormWindow::SplitterMoved(forms::ControlId id, int screenPosition) {
    const POINT parent =
        table_[id].Parent == forms::kWindow ? POINT{0, 0} : Origin(table_[id].Parent);
    const bool vertical =
        table_[id].Alignment == forms::Align::kLeft || table_[id].Alignment == forms::Align::kRight;
    const int position =
        static_cast<int>(std::lround(screenPosition / scale_)) - (vertical ? parent.x : parent.y);
    events_.SplitterDragged(id, position);
}

}  // namespace ostra::ui
