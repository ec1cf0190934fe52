/*
 * Drives one tree through a fixed series of SetTree and SelectNode calls and puts into words each
 * departure from the expected events. The toolkit builds the window from a table with a single
 * tree control, and ReportCounter receives the window's selection reports. After each step the
 * loop compares the number of reports, the node now selected and the node that was selected when
 * the report came. The steps share one window, so each starts from the selection the one before
 * left behind, and moving a step changes what its neighbours must expect.
 */
#include "TreeEventContract.h"

#include <functional>
#include <memory>
#include <optional>

#include "forms/ControlTable.h"

namespace ostra::formstest {

namespace {

using forms::TreeNode;

constexpr forms::ControlId kTree = 0;

// The table is built at the first call and lives until the program ends, so a window may go on
// referring to it.
const forms::FormTable& TreeWindowTable() {
    static const forms::FormTable table = [] {
        forms::FormTable made;
        made.Name = "TreeEventContract";
        made.Caption = "Tree";
        made.ClientSize = {200, 200};
        made.Font = {"MS Sans Serif", 11};
        forms::ControlEntry tree;
        tree.Id = kTree;
        tree.Name = "TreeView";
        tree.Kind = forms::ControlKind::kTreeView;
        tree.Place = {0, 0, 200, 200};
        tree.Indent = 19;
        made.Controls.push_back(tree);
        return made;
    }();
    return table;
}

// Counts the tree's reports and notes what was selected when each came.
class ReportCounter : public forms::FormEvents {
  public:
    // Stays null until CreateWindow has returned. A report that comes during creation is therefore
    // noted as a failure instead of being followed through a null pointer.
    forms::FormWindow* Window = nullptr;
    int Reports = 0;
    // Read from the window inside the handler, which shows whether the new selection was already
    // in place when the report came. It is empty both for no report and for no selection; Reports
    // tells the two apart.
    std::optional<TreeNode> SeenAtReport;
    std::vector<std::string> Failures;

  protected:
    void OnSelectionChanged(forms::ControlId id) override {
        if (id != kTree || Window == nullptr) {
            Failures.push_back("a report for control " + std::to_string(id));
            return;
        }
        ++Reports;
        SeenAtReport = Window->SelectedNode(kTree);
    }
    void ShowFailure(const std::string& message) override { Failures.push_back(message); }
};

// Numbers count from zero as in TreeNode, so the second item of the first group reads "group 0
// item 1", and a group by itself reads "group 1".
std::string Describe(const std::optional<TreeNode>& node) {
    if (!node) {
        return "none";
    }
    std::string text = "group " + std::to_string(node->Group);
    if (node->Item) {
        text += " item " + std::to_string(*node->Item);
    }
    return text;
}

struct Step {
    const char* What;
    std::function<void(forms::FormWindow&)> Act;
    // Reports expected from this step alone, since the counter is set back before each one.
    int Reports;
    std::optional<TreeNode> Selected;
};

}  // namespace

std::vector<std::string> TreeEventContractBreaches(forms::Toolkit& toolkit) {
    const std::vector<forms::TreeGroupText> groups = {{"Amplifiers", {"KD-7", "KD-9"}},
                                                      {"Tuners", {"RT-2"}}};
    const auto setTree = [&groups](forms::FormWindow& window) { window.SetTree(kTree, groups); };
    const auto select = [](TreeNode node) {
        // The returned function holds its own copy of the node, since the parameter is gone by the
        // time the step runs.
        return [node](forms::FormWindow& window) { window.SelectNode(kTree, node); };
    };
    const TreeNode kd9{0, 1};
    const TreeNode tuners{1, std::nullopt};
    const TreeNode rt2{1, 0};
    // A node the tree lacks, such as group 5 of two or item 3 of the one-item "Tuners", must
    // change nothing and report nothing. Filling the tree anew clears the selection, which counts
    // as one report if a node was selected and as none otherwise; that is why SetTree appears
    // twice in a row.
    const std::vector<Step> steps = {
        {"SetTree on an empty tree", setTree, 0, std::nullopt},
        {"SelectNode of an item", select(kd9), 1, kd9},
        {"SelectNode of the item already selected", select(kd9), 0, kd9},
        {"SelectNode of a group", select(tuners), 1, tuners},
        {"SelectNode of a group the tree lacks", select({5, std::nullopt}), 0, tuners},
        {"SelectNode of an item the group lacks", select({1, 3}), 0, tuners},
        {"SetTree with a node selected", setTree, 1, std::nullopt},
        {"SetTree with none selected", setTree, 0, std::nullopt},
        {"SelectNode in the new tree", select(rt2), 1, rt2},
    };

    // Declared before the window so that it is destroyed after it; the window reports to this
    // object for as long as it exists.
    ReportCounter events;
    const std::unique_ptr<forms::FormWindow> window =
        toolkit.CreateWindow(TreeWindowTable(), nullptr, events);
    events.Window = window.get();
    std::vector<std::string> breaches;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::string name = "step " + std::to_string(i + 1) + " (" + step.What + ")";
        events.Reports = 0;
        events.SeenAtReport.reset();
        step.Act(*window);
        if (events.Reports != step.Reports) {
            breaches.push_back(name + ": " + std::to_string(events.Reports) + " reports, wanted " +
                               std::to_string(step.Reports));
        }
        const std::optional<TreeNode> selected = window->SelectedNode(kTree);
        if (selected != step.Selected) {
            breaches.push_back(name + ": " + Describe(selected) + " selected, wanted " +
                               Describe(step.Selected));
        }
        // Catches a report sent ahead of the change, where a handler asking for the selection
        // would still get the old node.
        if (events.Reports > 0 && events.SeenAtReport != selected) {
            breaches.push_back(name + ": the report came while " + Describe(events.SeenAtReport) +
                               " was selected, before " + Describe(selected));
        }
    }
    for (const std::string& failure : events.Failures) {
        breaches.push_back(failure);
    }
    return breaches;
}

}  // namespace ostra::formstest
