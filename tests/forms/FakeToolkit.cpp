/*
 * Stands in for the screen and the user, so that forms can be driven by a test without a display
 * or real waiting. User actions such as Click or PickNode pass on to the form's events only while
 * the window can take input, and what the form sets is kept in plain control records for the test
 * to read. A modal window runs a real nested loop: each pass calls the test's User callback with
 * the top window, then fires at most one timer. The toolkit holds the state the windows share: the
 * modal stack, the timer order, the messages and the answer to questions.
 */
#include "FakeToolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ostra::formstest {

namespace {

using forms::ControlKind;

// Passes of a modal window's loop with nothing happening before it counts as stuck.
constexpr int kIdlePasses = 1000;

// An explicit tab order wins; otherwise the tab stops follow in table order, without timers, which
// cannot hold the focus.
std::vector<ControlId> TabChain(const forms::FormTable& table) {
    if (!table.TabOrder.empty()) {
        return table.TabOrder;
    }
    std::vector<ControlId> chain;
    for (const forms::ControlEntry& control : table.Controls) {
        if (control.TabStop && control.Kind != ControlKind::kTimer) {
            chain.push_back(control.Id);
        }
    }
    return chain;
}

// Judges by the leading bytes of PNG, JPEG, BMP and GIF files, not by the file name. A file that
// is missing or shorter than 8 bytes is no picture.
bool IsPictureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    if (!in.read(head, sizeof head)) {
        return false;
    }
    // The explicit length keeps zero bytes, at which a plain C string would end.
    const std::string start(head, sizeof head);
    return start.starts_with("\x89PNG") || start.starts_with("\xFF\xD8") ||
           start.starts_with("BM") || start.starts_with("GIF8");
}

}  // namespace

FakeWindow::FakeWindow(FakeToolkit& toolkit, const forms::FormTable& table, FakeWindow* /*owner*/,
                       forms::FormEvents& events)
    : toolkit_(toolkit), table_(table), events_(events), caption_(table.Caption) {
    for (const forms::ControlEntry& control : table.Controls) {
        FakeControl fake;
        fake.Place = control.Place;
        fake.Text = control.Caption;
        fake.Enabled = control.Enabled;
        fake.Default = control.DefaultButton;
        controls_.push_back(fake);
    }
    // Indexed by control id, so ids must stay below the number of controls in the table.
    timerStarts_.assign(table.Controls.size(), 0);
    const std::vector<ControlId> chain = TabChain(table);
    if (!chain.empty()) {
        focused_ = chain.front();
    }
}

// While a modal window is open only the topmost one takes input, so actions on the windows beneath
// it are dropped as on a real screen.
bool FakeWindow::TakesInput() const {
    return visible_ && (toolkit_.Top() == nullptr || toolkit_.Top() == this);
}

void FakeWindow::Click(ControlId id) {
    const FakeControl& control = (*this)[id];
    if (!TakesInput() || !control.Enabled || !control.Visible) {
        return;
    }
    // The focus moves before the event, so the handler already finds it on the clicked control.
    focused_ = id;
    events_.Clicked(id);
}

void FakeWindow::Type(ControlId id, const std::string& text) {
    if (TakesInput() && (*this)[id].Enabled) {
        (*this)[id].Text = text;
        (*this)[id].Chosen.reset();
    }
}

void FakeWindow::PressEnter() {
    if (!TakesInput()) {
        return;
    }
    // Where the form asks for it, a focused button takes Enter ahead of the default button.
    if (table_.EnterPressesFocusedButton && focused_ != forms::kNoControl &&
        table_[focused_].Kind == ControlKind::kButton) {
        Click(focused_);
        return;
    }
    for (const forms::ControlEntry& control : table_.Controls) {
        // The first default button ends the search even if Click then ignores it for being
        // disabled or hidden.
        if ((*this)[control.Id].Default) {
            Click(control.Id);
            return;
        }
    }
}

void FakeWindow::PickNode(ControlId tree, const forms::TreeNode& node) {
    if (TakesInput()) {
        SelectNode(tree, node);
    }
}

void FakeWindow::PressMouse(ControlId id, forms::Modifiers held) {
    if (TakesInput()) {
        events_.MouseDown(id, held);
    }
}

// As the platform reports it: the double-click first, then its second press.
void FakeWindow::DoubleClick(ControlId id, forms::Modifiers held) {
    if (TakesInput()) {
        events_.DoubleClicked(id);
        events_.MouseDown(id, held);
    }
}

// Searches items only, not group titles, and returns the first match in tree order.
std::optional<forms::TreeNode> FakeWindow::NodeNamed(ControlId tree,
                                                     const std::string& name) const {
    const std::vector<forms::TreeGroupText>& groups = (*this)[tree].Tree;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t i = 0; i < groups[g].Items.size(); ++i) {
            if (groups[g].Items[i] == name) {
                return forms::TreeNode{g, i};
            }
        }
    }
    return std::nullopt;
}

void FakeWindow::Show() {
    const bool wasVisible = visible_;
    visible_ = true;
    // Showing a window that is already visible raises no second event.
    if (!wasVisible) {
        events_.Shown();
    }
}

// Returns only when the window is no longer visible. It joins the modal stack before Shown is
// raised, so that input given from that handler already reaches it.
void FakeWindow::ShowModal() {
    visible_ = true;
    modal_ = true;
    toolkit_.modal_.push_back(this);
    events_.Shown();
    int idle = 0;
    while (visible_) {
        toolkit_.Pass();
        // The user callback may have closed the window, and a closed window's loop must not fire
        // another timer.
        if (!visible_) {
            break;
        }
        // Only passes in a row without a timer count as idle; the one after kIdlePasses fails the
        // test instead of letting it hang.
        if (toolkit_.FireTimer()) {
            idle = 0;
        } else if (++idle > kIdlePasses) {
            toolkit_.GaveUp = true;
            ADD_FAILURE() << table_.Name << " stayed open with nothing left to happen";
            // Hidden directly and not through Close, since the form could refuse to close and keep
            // the loop running.
            visible_ = false;
        }
    }
    toolkit_.modal_.pop_back();
    modal_ = false;
}

void FakeWindow::Close() {
    // The form may refuse here, and the window then stays visible without a Closed event.
    if (!events_.CloseQuery()) {
        return;
    }
    visible_ = false;
    events_.Closed();
}

int FakeWindow::TextWidth(ControlId /*id*/, const std::string& text) const {
    // A fixed 6 per byte makes layouts the same on every machine: "Close" measures 30, and
    // WidthForText makes that 50.
    return 6 * static_cast<int>(text.size());
}

int FakeWindow::WidthForText(ControlId id, const std::string& text) const {
    return TextWidth(id, text) + 20;
}

forms::Insets FakeWindow::FrameInsets(ControlId id) const {
    if (table_[id].Kind == ControlKind::kGroupBox) {
        return {2, 14, 2, 2};
    }
    return table_[id].Border ? forms::Insets{1, 1, 1, 1} : forms::Insets{};
}

// As on the screen, the focus leaves a control that is disabled for the next in the chain.
void FakeWindow::SetEnabled(ControlId id, bool enabled) {
    (*this)[id].Enabled = enabled;
    // Only disabling the focused control moves the focus.
    if (enabled || focused_ != id) {
        return;
    }
    const std::vector<ControlId> chain = TabChain(table_);
    // Remains so when no other control in the chain can take the focus.
    focused_ = forms::kNoControl;
    const auto at = std::find(chain.begin(), chain.end(), id);
    // Starts behind the control and wraps round: in a chain A, B, C, disabling B tries C, then A.
    // An empty chain never enters the loop, so the remainder is not taken by zero.
    for (std::size_t step = 1; step <= chain.size(); ++step) {
        const std::size_t start =
            at == chain.end() ? 0 : static_cast<std::size_t>(at - chain.begin());
        const ControlId next = chain[(start + step) % chain.size()];
        if ((*this)[next].Enabled && (*this)[next].Visible) {
            focused_ = next;
            return;
        }
    }
}

void FakeWindow::SetEntries(ControlId id, const std::vector<forms::ComboEntry>& entries) {
    (*this)[id].Entries = entries;
    (*this)[id].Chosen.reset();
}

void FakeWindow::ChooseEntry(ControlId id, std::optional<std::size_t> index,
                             const std::string& text) {
    (*this)[id].Chosen = index;
    (*this)[id].Text = text;
}

void FakeWindow::SetTree(ControlId id, const std::vector<forms::TreeGroupText>& groups) {
    (*this)[id].Tree = groups;
    // The old selection may not exist in the new tree, so it is dropped; the form hears of it only
    // if there was one.
    if ((*this)[id].Selected) {
        (*this)[id].Selected.reset();
        events_.SelectionChanged(id);
    }
}

void FakeWindow::SelectNode(ControlId id, const forms::TreeNode& node) {
    const std::vector<forms::TreeGroupText>& groups = (*this)[id].Tree;
    // A node without an item means the group itself. Positions outside the tree are ignored, and
    // choosing the same node again raises no event.
    const bool inTree =
        node.Group < groups.size() && (!node.Item || *node.Item < groups[node.Group].Items.size());
    if (inTree && (*this)[id].Selected != node) {
        (*this)[id].Selected = node;
        events_.SelectionChanged(id);
    }
}

bool FakeWindow::LoadPicture(ControlId id, const std::string& path) {
    const bool shown = IsPictureFile(path);
    (*this)[id].Picture = shown ? path : std::string();
    return shown;
}

void FakeWindow::StartTimer(ControlId id) {
    (*this)[id].TimerRunning = true;
    // A shared counter replaces time: each start gets a higher number, so restarting a timer puts
    // it behind those already running.
    timerStarts_[static_cast<std::size_t>(id)] = ++toolkit_.timerClock_;
}

void FakeWindow::ShowMessage(forms::MessageKind kind, const std::string& caption,
                             const std::string& text) {
    toolkit_.Messages.push_back({table_.Name, kind, caption, text, "", ""});
    if (toolkit_.OnMessage) {
        toolkit_.OnMessage(toolkit_.Messages.back());
    }
}

bool FakeWindow::AskYesNo(const std::string& caption, const std::string& text) {
    return AskChoice(caption, text, "Yes", "No");
}

bool FakeWindow::AskChoice(const std::string& caption, const std::string& text,
                           const std::string& yes, const std::string& no) {
    toolkit_.Messages.push_back({table_.Name, forms::MessageKind::kPlain, caption, text, yes, no});
    // The callback runs before the answer is read, so it can set AnswerYes for this very question.
    if (toolkit_.OnMessage) {
        toolkit_.OnMessage(toolkit_.Messages.back());
    }
    return toolkit_.AnswerYes;
}

std::unique_ptr<forms::FormWindow> FakeToolkit::CreateWindow(const forms::FormTable& table,
                                                             forms::FormWindow* owner,
                                                             forms::FormEvents& events) {
    auto window =
        std::make_unique<FakeWindow>(*this, table, static_cast<FakeWindow*>(owner), events);
    // Only a plain pointer for lookup by name; the caller owns the window.
    windows_[table.Name] = window.get();
    return window;
}

void FakeToolkit::ProcessPendingEvents() {
    Pass();
}

void FakeToolkit::Pass() {
    if (User) {
        User(Top());
    }
}

bool FakeToolkit::OpenAddress(const std::string& address) {
    OpenedAddresses.push_back(address);
    return BrowserStarts;
}

void FakeToolkit::WatchPorts(std::unique_ptr<PortMonitor> monitor, std::function<void()> changed) {
    monitor_ = std::move(monitor);
    portsChanged_ = std::move(changed);
}

void FakeToolkit::AnnouncePortChange() {
    if (portsChanged_) {
        portsChanged_();
    }
}

// A name for which no window was created throws std::out_of_range.
FakeWindow& FakeToolkit::Window(const std::string& name) {
    return *windows_.at(name);
}

// Fires the running timer that was started first, across all windows, and returns false when none
// runs. Intervals play no part; only the order of starts counts.
bool FakeToolkit::FireTimer() {
    FakeWindow* window = nullptr;
    ControlId timer = forms::kNoControl;
    unsigned earliest = 0;
    for (const auto& [name, candidate] : windows_) {
        for (const forms::ControlEntry& control : candidate->Table().Controls) {
            const unsigned start = candidate->timerStarts_[static_cast<std::size_t>(control.Id)];
            if ((*candidate)[control.Id].TimerRunning && (window == nullptr || start < earliest)) {
                window = candidate;
                timer = control.Id;
                earliest = start;
            }
        }
    }
    if (window == nullptr) {
        return false;
    }
    (*window)[timer].TimerRunning = false;
    // The timer is marked as stopped before its event, so the handler can start it again and have
    // that last.
    window->Events().TimerFired(timer);
    return true;
}

// Also fires timers started by the handlers, so a handler that restarts its timer every time would
// keep this from ending.
void FakeToolkit::FireTimers() {
    while (FireTimer()) {
    }
}

}  // namespace ostra::formstest
