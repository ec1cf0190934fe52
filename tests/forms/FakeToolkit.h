#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/FormWindow.h"

namespace ostra::formstest {

using forms::ControlId;

// What a control of a fake window shows.
struct FakeControl {
    forms::Rect Place;
    std::string Text;
    Rgb Colour;
    bool Enabled = true;
    bool Visible = true;
    bool Default = false;
    std::string ToolTip;
    std::vector<std::string> Lines;
    forms::ProgressState Progress;
    std::vector<forms::ComboEntry> Entries;
    std::optional<std::size_t> Chosen;
    std::vector<forms::TreeGroupText> Tree;
    std::optional<forms::TreeNode> Selected;
    std::string Picture;
    bool TimerRunning = false;
    int Repaints = 0;
};

struct SeenMessage {
    std::string Window;
    forms::MessageKind Kind;
    std::string Caption;
    std::string Text;
    // A question's answers as its buttons word them; empty for a box with OK alone.
    std::string YesWord, NoWord;
};

class FakeToolkit;

// A window that keeps what its form shows and lets a test act as the user would. Its
// measures are simple: 6 pixels a character, 20 more for a control's frame and button, group
// boxes keep 14 pixels for their caption and 2 around, bordered panels 1.
class FakeWindow : public forms::FormWindow {
  public:
    FakeWindow(FakeToolkit& toolkit, const forms::FormTable& table, FakeWindow* owner,
               forms::FormEvents& events);

    const forms::FormTable& Table() const { return table_; }
    FakeControl& operator[](ControlId id) { return controls_.at(static_cast<std::size_t>(id)); }
    const FakeControl& operator[](ControlId id) const {
        return controls_.at(static_cast<std::size_t>(id));
    }
    const std::string& Caption() const { return caption_; }
    const std::string& FootNote() const { return footNote_; }
    bool Modal() const { return modal_; }
    ControlId Focused() const { return focused_; }
    forms::FormEvents& Events() { return events_; }

    // The user's hand. Input to a disabled or hidden control, or to a window under a modal one,
    // goes nowhere, as on the screen.
    void Click(ControlId id);
    void Type(ControlId id, const std::string& text);
    void PressEnter();
    void PickNode(ControlId tree, const forms::TreeNode& node);
    void PressMouse(ControlId id, forms::Modifiers held);
    void DoubleClick(ControlId id, forms::Modifiers held);
    void PressCloseBox() { Close(); }
    void Resize(forms::Size client) { events_.Resized(client); }
    // The item node of the tree whose text is name.
    std::optional<forms::TreeNode> NodeNamed(ControlId tree, const std::string& name) const;

    void SetCaption(const std::string& caption) override { caption_ = caption; }
    void ShowFootNote(const std::string& text) override { footNote_ = text; }
    void Show() override;
    void ShowModal() override;
    void Hide() override { visible_ = false; }
    void Close() override;
    bool Visible() const override { return visible_; }

    int TextWidth(ControlId id, const std::string& text) const override;
    int WidthForText(ControlId id, const std::string& text) const override;
    forms::Insets FrameInsets(ControlId id) const override;

    void Place(ControlId id, const forms::Rect& place) override { (*this)[id].Place = place; }
    void SetText(ControlId id, const std::string& text) override { (*this)[id].Text = text; }
    std::string Text(ControlId id) const override { return (*this)[id].Text; }
    void SetTextColour(ControlId id, Rgb colour) override { (*this)[id].Colour = colour; }
    void SetEnabled(ControlId id, bool enabled) override;
    void SetVisible(ControlId id, bool visible) override { (*this)[id].Visible = visible; }
    void SetDefault(ControlId id, bool isDefault) override { (*this)[id].Default = isDefault; }
    void SetToolTip(ControlId id, const std::string& tip) override { (*this)[id].ToolTip = tip; }
    void Focus(ControlId id) override { focused_ = id; }
    void Repaint(ControlId id) override { ++(*this)[id].Repaints; }
    void SetLines(ControlId id, const std::vector<std::string>& lines) override {
        (*this)[id].Lines = lines;
    }
    void AddLine(ControlId id, const std::string& line) override {
        (*this)[id].Lines.push_back(line);
    }
    void SetProgress(ControlId id, const forms::ProgressState& state) override {
        (*this)[id].Progress = state;
    }
    void SetEntries(ControlId id, const std::vector<forms::ComboEntry>& entries) override;
    void ChooseEntry(ControlId id, std::optional<std::size_t> index,
                     const std::string& text) override;
    void SetTree(ControlId id, const std::vector<forms::TreeGroupText>& groups) override;
    void SelectNode(ControlId id, const forms::TreeNode& node) override;
    std::optional<forms::TreeNode> SelectedNode(ControlId id) const override {
        return (*this)[id].Selected;
    }
    bool LoadPicture(ControlId id, const std::string& path) override;
    void StartTimer(ControlId id) override;
    void StopTimer(ControlId id) override { (*this)[id].TimerRunning = false; }
    void ShowMessage(forms::MessageKind kind, const std::string& caption,
                     const std::string& text) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    bool AskChoice(const std::string& caption, const std::string& text, const std::string& yes,
                   const std::string& no) override;

  private:
    friend class FakeToolkit;
    bool TakesInput() const;

    FakeToolkit& toolkit_;
    const forms::FormTable& table_;
    forms::FormEvents& events_;
    std::vector<FakeControl> controls_;
    std::vector<unsigned> timerStarts_;
    std::string caption_;
    std::string footNote_;
    bool visible_ = false;
    bool modal_ = false;
    ControlId focused_ = forms::kNoControl;
};

// Runs the windows' events without a screen. A modal window's loop fires the timers one at
// a time; at every pass of an event loop (a modal window's, or a long job's) the user's hand
// gets the window on top, as a person looking at the screen would.
class FakeToolkit : public forms::Toolkit {
  public:
    std::unique_ptr<forms::FormWindow> CreateWindow(const forms::FormTable& table,
                                                    forms::FormWindow* owner,
                                                    forms::FormEvents& events) override;
    void ProcessPendingEvents() override;
    void Beep() override { ++Beeps; }
    bool OpenAddress(const std::string& address) override;
    void WatchPorts(std::unique_ptr<PortMonitor> monitor, std::function<void()> changed) override;
    void EndApplication() override { ++ApplicationEnds; }

    FakeWindow& Window(const std::string& name);
    // The modal window on top, or none.
    FakeWindow* Top() const { return modal_.empty() ? nullptr : modal_.back(); }
    // Fires the timer that was started first of those running; false when none runs.
    bool FireTimer();
    // Fires timers until none runs.
    void FireTimers();
    // The system's port monitor tells of a change.
    void AnnouncePortChange();

    // Called at every pass of an event loop with the modal window on top (or none).
    std::function<void(FakeWindow* top)> User;
    // Called when a box shows, before it is answered (OK, or AnswerYes to a question).
    std::function<void(const SeenMessage&)> OnMessage;
    bool AnswerYes = false;
    bool BrowserStarts = true;

    std::vector<SeenMessage> Messages;
    std::vector<std::string> OpenedAddresses;
    int Beeps = 0;
    int ApplicationEnds = 0;
    // A modal window that stayed open with nothing left to happen was closed by force.
    bool GaveUp = false;

  private:
    friend class FakeWindow;
    void Pass();

    std::map<std::string, FakeWindow*> windows_;
    std::vector<FakeWindow*> modal_;
    unsigned timerClock_ = 0;
    std::unique_ptr<PortMonitor> monitor_;
    std::function<void()> portsChanged_;
};

}  // namespace ostra::formstest
