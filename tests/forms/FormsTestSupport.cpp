/*
 * Runs the program's windows on a fake toolkit so that a test can work them as a user would. A
 * TestProgram ties a catalog, a list of ports and a folder of its own into one environment;
 * ShowMain then opens the main window, and an item is picked before an update starts. UpdateOnSim
 * does the whole round through the toolkit's User hook, which acts before the click on the button
 * has returned.
 */
#include "FormsTestSupport.h"

#include <gtest/gtest.h>

namespace ostra::formstest {

namespace {

using C = forms::MainFormControls;

// Stands in for the system's monitor: the test announces changes through the toolkit.
class QuietMonitor : public PortMonitor {
  public:
    int Descriptor() const override { return -1; }
    bool TakeChanges() override { return true; }
};

}  // namespace

CatalogCopy::CatalogCopy(const std::filesystem::path& source) {
    // Copying from an empty path would throw, so without a source the folder stays empty.
    if (!source.empty()) {
        std::filesystem::copy(source, dir_.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
}

void CatalogCopy::WriteCatalog(const std::string& text) const {
    test::WriteFileText(Path(), text);
}

std::filesystem::path DemoFolder() {
    return OSTRA_DEMO_FOLDER;
}

std::filesystem::path WorkedExampleFolder() {
    return test::TestDataPath("catalog/worked-example");
}

// The ports function hands out MachinePorts anew at each call, so a test may change that list
// after construction. State is declared ahead of Environment because the backup and record paths
// are built from it.
TestProgram::TestProgram(const std::filesystem::path& catalogPath, std::string versionCode,
                         std::vector<SerialPortInfo> ports)
    : MachinePorts(std::move(ports)),
      Environment{Ports,
                  Remembered,
                  [this] { return MachinePorts; },
                  [] { return std::make_unique<QuietMonitor>(); },
                  catalogPath.string(),
                  std::move(versionCode),
                  State / "eeprom-backups",
                  State / "runs.jsonl"},
      Program(Environment, Toolkit) {}

void TestProgram::ShowMain(const std::string& word, bool production) {
    Warning()[forms::TWarningForm::Edit].Text = word;
    Program.MainForm().ProductionMode = production;
    Main().Show();
}

std::optional<forms::TreeNode> TestProgram::ItemNode(int itemNumber) {
    const catalog::ItemTree& tree = Program.MainForm().Tree();
    for (std::size_t g = 0; g < tree.size(); ++g) {
        for (std::size_t i = 0; i < tree[g].Items.size(); ++i) {
            if (tree[g].Items[i].ItemNumber == itemNumber) {
                return forms::TreeNode{g, i};
            }
        }
    }
    return std::nullopt;
}

int TestProgram::SelectedItem() {
    const auto data = forms::NodeData(Program.MainForm().Tree(), Main()[C::TreeView].Selected);
    return data ? data->ItemNumber : 0;
}

void TestProgram::Pick(const std::optional<forms::TreeNode>& node) {
    // ASSERT_TRUE leaves only this function: after a missing node the calling test goes on with
    // the old selection.
    ASSERT_TRUE(node.has_value());
    Main().PickNode(C::TreeView, *node);
    Toolkit.FireTimers();
}

std::vector<std::string> InfoLines(TestProgram& program) {
    return program.Main()[C::Memo].Lines;
}

std::vector<std::string> UpdateOnSim(TestProgram& program, int itemNumber,
                                     const std::function<void()>& atEnd) {
    using P = forms::ProgFormControls;
    FakeWindow& dialog = program.Prog();
    program.PickItem(itemNumber);
    program.Main().Type(C::PortBox, "SIM");
    std::vector<std::string> log;
    program.Toolkit.User = [&](FakeWindow* top) {
        if (top == &dialog && dialog[P::CloseButton].Text == "Close") {
            log = dialog[P::Memo].Lines;
            if (atEnd) {
                atEnd();
            }
            dialog.Click(P::CloseButton);
        }
    };
    program.Main().Click(C::ButtonUpdate);
    // The hook refers to this function's locals and must be gone before they are.
    program.Toolkit.User = {};
    return log;
}

}  // namespace ostra::formstest
