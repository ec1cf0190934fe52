#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/ControlTable.h"
#include "forms/Geometry.h"
#include "platform/PortList.h"
#include "programming/PhaseStatus.h"

namespace ostra::forms {

// What a toolkit measures for the layout, in the control's font at 96 dpi.
class Measures {
  public:
    virtual ~Measures() = default;
    // The width of the text as the control writes it.
    virtual int TextWidth(ControlId id, const std::string& text) const = 0;
    // How wide the whole control must be to show the text whole (a combo box's frame and
    // button included).
    virtual int WidthForText(ControlId id, const std::string& text) const = 0;
    // How far in from its edges a group box or panel keeps its children.
    virtual Insets FrameInsets(ControlId id) const = 0;
};

enum class MessageKind { kInformation, kError, kPlain };

// The modifier keys held at a mouse press.
enum Modifier : unsigned {
    kShiftKey = 1,
    kControlKey = 2,
    kAltKey = 4,
    kMetaKey = 8,
};
using Modifiers = unsigned;

// A node of a two-level tree: a group, or the item at Item of the group.
struct TreeNode {
    std::size_t Group = 0;
    std::optional<std::size_t> Item;
    bool operator==(const TreeNode&) const = default;
};

struct TreeGroupText {
    std::string Text;
    std::vector<std::string> Items;
    bool operator==(const TreeGroupText&) const = default;
};

// A combo box's entry: the text the box takes, what it is (shown beside it in the list) and
// a tooltip.
struct ComboEntry {
    std::string Text;
    std::string Detail;
    std::string Tip;
    bool operator==(const ComboEntry&) const = default;
};

// A progress bar from 0 to Maximum, drawn in Colour.
struct ProgressState {
    int32_t Maximum = 100;
    int32_t Position = 0;
    Rgb Colour;
    bool operator==(const ProgressState&) const = default;
};

// One window as a toolkit draws it from its table. Every text is UTF-8. The window only
// draws and reports (FormEvents); what it does is the form's.
class FormWindow : public Measures {
  public:
    // The window.
    virtual void SetCaption(const std::string& caption) = 0;
    // A line of text across the window's foot, below the table's controls, which keep the
    // client area they were designed for: the window grows by the line's height.
    virtual void ShowFootNote(const std::string& text) = 0;
    virtual void Show() = 0;
    // Shows the window modal over the others and returns when it has closed.
    virtual void ShowModal() = 0;
    virtual void Hide() = 0;
    // As the close box: the form is asked (CloseQuery) and told (Closed).
    virtual void Close() = 0;
    virtual bool Visible() const = 0;

    virtual void Place(ControlId id, const Rect& place) = 0;
    virtual void SetText(ControlId id, const std::string& text) = 0;
    // What the control shows: a label's or button's caption, an edit's or combo box's text.
    virtual std::string Text(ControlId id) const = 0;
    virtual void SetTextColour(ControlId id, Rgb colour) = 0;
    virtual void SetEnabled(ControlId id, bool enabled) = 0;
    virtual void SetVisible(ControlId id, bool visible) = 0;
    // Whether Enter presses this button wherever the focus is in the window.
    virtual void SetDefault(ControlId id, bool isDefault) = 0;
    virtual void SetToolTip(ControlId id, const std::string& tip) = 0;
    // Gives the control the keyboard: at once in the active window, else when the window is
    // next activated. A window shown gives the keyboard to the first control of its tab order
    // that takes input, and one activated again to the control that had it last.
    virtual void Focus(ControlId id) = 0;
    // Draws the control now, before the next pass of the event loop.
    virtual void Repaint(ControlId id) = 0;

    // Several lines of text: replaces them all and shows the first; adds one at the end.
    virtual void SetLines(ControlId id, const std::vector<std::string>& lines) = 0;
    virtual void AddLine(ControlId id, const std::string& line) = 0;

    virtual void SetProgress(ControlId id, const ProgressState& state) = 0;

    // A combo box's list, and its choice: the entry at index, or with none the text alone.
    virtual void SetEntries(ControlId id, const std::vector<ComboEntry>& entries) = 0;
    virtual void ChooseEntry(ControlId id, std::optional<std::size_t> index,
                             const std::string& text) = 0;

    // A tree reports SelectionChanged, before the call that changed it returns, whenever its
    // selected node changes: by the user's hand, by SelectNode, or by SetTree. SelectNode of the
    // node already selected, or of none the tree has, reports nothing. SetTree replaces every
    // node and leaves none selected: it reports once when a node was selected before and
    // nothing otherwise, and never while it fills the tree. The main window relies on this: a
    // version code's selection is shown as the user's is, and a new tree leaves no stale item.
    virtual void SetTree(ControlId id, const std::vector<TreeGroupText>& groups) = 0;
    // Selects the node, opens its group and brings it into view.
    virtual void SelectNode(ControlId id, const TreeNode& node) = 0;
    virtual std::optional<TreeNode> SelectedNode(ControlId id) const = 0;

    // Shows the picture file scaled to fit, proportions kept, centred; false (and nothing
    // shown) when it is missing or no picture the toolkit can read.
    virtual bool LoadPicture(ControlId id, const std::string& path) = 0;

    // A timer fires once, its interval after it was started; starting it again restarts it.
    virtual void StartTimer(ControlId id) = 0;
    virtual void StopTimer(ControlId id) = 0;

    // The platform's modal boxes over this window.
    virtual void ShowMessage(MessageKind kind, const std::string& caption,
                             const std::string& text) = 0;
    // Both answers spelled out, neither preselected; true for yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
    // The same question with buttons that say what each answer does (yes, no), so that the
    // user need not map Yes and No onto the text. A toolkit that cannot word its buttons asks
    // with Yes and No.
    virtual bool AskChoice(const std::string& caption, const std::string& text,
                           const std::string& /*yes*/, const std::string& /*no*/) {
        return AskYesNo(caption, text);
    }
};

// What a window reports to its form. A failure that escapes a handler is shown in a box and
// the program goes on.
class FormEvents {
  public:
    virtual ~FormEvents() = default;

    void Shown() {
        Guard([&] { OnShown(); });
    }
    // Whether the window may close now (its close box, Escape, or Close()).
    bool CloseQuery();
    void Closed() {
        Guard([&] { OnClosed(); });
    }
    void Resized(Size client) {
        Guard([&] { OnResized(client); });
    }
    void Clicked(ControlId id) {
        Guard([&] { OnClick(id); });
    }
    void SelectionChanged(ControlId id) {
        Guard([&] { OnSelectionChanged(id); });
    }
    // A mouse press on a control; a double-click comes before its second press.
    void MouseDown(ControlId id, Modifiers held) {
        Guard([&] { OnMouseDown(id, held); });
    }
    void DoubleClicked(ControlId id) {
        Guard([&] { OnDoubleClick(id); });
    }
    void TimerFired(ControlId id) {
        Guard([&] { OnTimer(id); });
    }
    // The user drags a splitter to position (its left or top edge in its parent).
    void SplitterDragged(ControlId id, int position) {
        Guard([&] { OnSplitterDragged(id, position); });
    }

  protected:
    virtual void OnShown() {}
    virtual bool OnCloseQuery() { return true; }
    virtual void OnClosed() {}
    virtual void OnResized(Size /*client*/) {}
    virtual void OnClick(ControlId /*id*/) {}
    virtual void OnSelectionChanged(ControlId /*id*/) {}
    virtual void OnMouseDown(ControlId /*id*/, Modifiers /*held*/) {}
    virtual void OnDoubleClick(ControlId /*id*/) {}
    virtual void OnTimer(ControlId /*id*/) {}
    virtual void OnSplitterDragged(ControlId /*id*/, int /*position*/) {}
    // The general display of a failure that is not a link error.
    virtual void ShowFailure(const std::string& message) = 0;

  private:
    template <typename Handler>
    void Guard(Handler&& handler);
};

// The toolkit as a whole: it makes the windows and runs the program's events.
class Toolkit {
  public:
    virtual ~Toolkit() = default;
    // A window of the table, hidden, its controls at their design places. It reports to
    // events, but not before this call has returned. owner: the window it is centred over
    // and modal to, if any.
    virtual std::unique_ptr<FormWindow> CreateWindow(const FormTable& table, FormWindow* owner,
                                                     FormEvents& events) = 0;
    // Lets everything pending happen (clicks, repaints, timers) and returns: a long job on
    // the user's thread calls it so that the windows stay alive.
    virtual void ProcessPendingEvents() = 0;
    virtual void Beep() = 0;
    // Asks the desktop to open an address; false when nothing could be started.
    virtual bool OpenAddress(const std::string& address) = 0;
    // From now on, changed is called from the event loop whenever the monitor tells of ports
    // that came or went. A toolkit that hears of ports without one gets a null monitor.
    virtual void WatchPorts(std::unique_ptr<PortMonitor> monitor,
                            std::function<void()> changed) = 0;
    // Ends the program once the current event has been handled.
    virtual void EndApplication() = 0;
};

template <typename Handler>
void FormEvents::Guard(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowFailure(failure.what());
    }
}

inline bool FormEvents::CloseQuery() {
    bool mayClose = true;
    Guard([&] { mayClose = OnCloseQuery(); });
    return mayClose;
}

}  // namespace ostra::forms
