#pragma once

#include "ui/win32/Win32Api.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/ControlTable.h"
#include "forms/FormWindow.h"

namespace ostra::ui {

// One window of the forms layer drawn with Win32 controls: each control of the table becomes
// the control of its kind, a child of the window's client area whose identifier is its number
// in the table plus kControlIdBase, at the place the form gives it (scaled from 96 dpi to the
// screen's). Controls that the table nests in a frame lie on top of that frame, so that every
// notification reaches this window. What happens on a click, a selection or a timer is the
// form's; this only reports it.
class Win32FormWindow : public forms::FormWindow {
  public:
    static constexpr int kControlIdBase = 100;

    Win32FormWindow(const forms::FormTable& table, Win32FormWindow* owner,
                    forms::FormEvents& events);
    ~Win32FormWindow() override;
    Win32FormWindow(const Win32FormWindow&) = delete;
    Win32FormWindow& operator=(const Win32FormWindow&) = delete;

    HWND Handle() const { return window_; }
    const forms::FormTable& Table() const { return table_; }
    // The control's window; null for a timer.
    HWND Control(forms::ControlId id) const;
    // Lets the keyboard move between the controls and press buttons; true when msg was taken.
    bool TakeDialogMessage(MSG& msg);
    // Sees every message of the window first; true when it has answered it with result.
    using MessageHook =
        std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;
    void SetMessageHook(MessageHook hook) { hook_ = std::move(hook); }
    // Screen pixels per 96-dpi pixel.
    double Scale() const { return scale_; }
    // The foot line's window; null while there is none.
    HWND FootNote() const { return footNote_; }

    void SetCaption(const std::string& caption) override;
    void ShowFootNote(const std::string& text) override;
    void Show() override;
    void ShowModal() override;
    void Hide() override;
    void Close() override;
    bool Visible() const override;

    int TextWidth(forms::ControlId id, const std::string& text) const override;
    int WidthForText(forms::ControlId id, const std::string& text) const override;
    forms::Insets FrameInsets(forms::ControlId id) const override;

    void Place(forms::ControlId id, const forms::Rect& place) override;
    void SetText(forms::ControlId id, const std::string& text) override;
    std::string Text(forms::ControlId id) const override;
    void SetTextColour(forms::ControlId id, Rgb colour) override;
    void SetEnabled(forms::ControlId id, bool enabled) override;
    void SetVisible(forms::ControlId id, bool visible) override;
    void SetDefault(forms::ControlId id, bool isDefault) override;
    void SetToolTip(forms::ControlId id, const std::string& tip) override;
    void Focus(forms::ControlId id) override;
    void Repaint(forms::ControlId id) override;
    void SetLines(forms::ControlId id, const std::vector<std::string>& lines) override;
    void AddLine(forms::ControlId id, const std::string& line) override;
    void SetProgress(forms::ControlId id, const forms::ProgressState& state) override;
    void SetEntries(forms::ControlId id, const std::vector<forms::ComboEntry>& entries) override;
    void ChooseEntry(forms::ControlId id, std::optional<std::size_t> index,
                     const std::string& text) override;
    void SetTree(forms::ControlId id, const std::vector<forms::TreeGroupText>& groups) override;
    void SelectNode(forms::ControlId id, const forms::TreeNode& node) override;
    std::optional<forms::TreeNode> SelectedNode(forms::ControlId id) const override;
    bool LoadPicture(forms::ControlId id, const std::string& path) override;
    void StartTimer(forms::ControlId id) override;
    void StopTimer(forms::ControlId id) override;
    void ShowMessage(forms::MessageKind kind, const std::string& caption,
                     const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    bool AskChoice(const std::string& caption, const std::string& text, const std::string& yes,
                   const std::string& no) override;

    // For the picture and splitter controls, which report through their window.
    void PictureMouseDown(forms::ControlId id, forms::Modifiers held);
    void PictureDoubleClicked(forms::ControlId id);
    void SplitterMoved(forms::ControlId id, int screenPosition);

  private:
    struct Drawn {
        HWND Window = nullptr;
        HFONT Font = nullptr;
        // In the parent's client area, at 96 dpi, as the form placed it.
        forms::Rect Place;
        bool Shown = true;
        std::optional<Rgb> Colour;
        HBRUSH Background = nullptr;
        // What a combo box's entries are, drawn beside their names in the open list.
        std::vector<std::wstring> Details;
        std::vector<HTREEITEM> Groups;
        std::vector<std::vector<HTREEITEM>> Items;
    };

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Build();
    HWND MakeControl(const forms::ControlEntry& control);
    void ArrangeTabOrder();
    // The first control of the tab order that takes input now; null when none does.
    HWND FirstTabControl() const;
    // Where the keyboard goes when the window gets it: the control that had it last, while that
    // still takes input, else the first of the tab order.
    HWND FocusTarget() const;
    void PlaceOnScreen();
    void SetToolTip(HWND control, const std::string& tip);
    // The font the control writes in: its own, else its nearest parent's, else the window's.
    HFONT FontOf(forms::ControlId id) const;
    void MeasureEntry(MEASUREITEMSTRUCT& item) const;
    void DrawEntry(const DRAWITEMSTRUCT& item) const;
    void PressDefault();
    // The top-left corner of the control's client area in the window's, at 96 dpi.
    POINT Origin(forms::ControlId id) const;
    void Move(forms::ControlId id);
    bool ShownWithParents(forms::ControlId id) const;
    void UpdateVisibility(forms::ControlId id);
    int Scaled(int value) const;
    forms::ControlId IdOf(HWND control) const;
    Drawn& At(forms::ControlId id) { return drawn_.at(static_cast<std::size_t>(id)); }
    const Drawn& At(forms::ControlId id) const { return drawn_.at(static_cast<std::size_t>(id)); }

    const forms::FormTable& table_;
    forms::FormEvents& events_;
    Win32FormWindow* owner_;
    HWND window_ = nullptr;
    HWND tips_ = nullptr;
    HWND footNote_ = nullptr;
    // The foot line's height in screen pixels.
    int footHeight_ = 0;
    HFONT font_ = nullptr;
    double scale_ = 1.0;
    std::vector<Drawn> drawn_;
    forms::ControlId default_ = forms::kNoControl;
    MessageHook hook_;
    bool built_ = false;
    bool placed_ = false;
    bool modal_ = false;
    // A tree being filled reports no selection of its own.
    bool quiet_ = false;
    // The control that had the keyboard when the window was last deactivated, or that the form
    // gave it while the window was not active; null: the first of the tab order.
    HWND lastFocus_ = nullptr;
    // The form gave a control the keyboard while the window was hidden.
    bool focusChosen_ = false;
};

// Hands a message to the form window it belongs to, so that the keyboard works in it as in a
// dialog; true when the window took it.
bool TakeDialogMessage(MSG& msg);

}  // namespace ostra::ui
