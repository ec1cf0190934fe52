#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakeToolkit.h"
#include "forms/AppEnvironment.h"
#include "forms/ProgramWindows.h"
#include "forms/TreeViewData.h"
#include "programming/PortsByName.h"
#include "sim/ProgrammerSim.h"
#include "support/TestPorts.h"
#include "support/TestSupport.h"

namespace ostra::formstest {

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A copy of a catalog folder (the catalog with its Firmware and Images) that a test may change.
class CatalogCopy {
  public:
    // source: a folder holding ostra.INI; without one only an empty folder.
    explicit CatalogCopy(const std::filesystem::path& source = {});
    std::filesystem::path Path() const { return dir_ / "ostra.INI"; }
    std::filesystem::path Folder() const { return dir_.path(); }
    void WriteCatalog(const std::string& text) const;

  private:
    test::TempDir dir_;
};

std::filesystem::path DemoFolder();           // the demo as the build lays it out
std::filesystem::path WorkedExampleFolder();  // the catalog fixture of the tests

class MemoryPortMemory : public forms::PortMemory {
  public:
    std::string Read() override { return Value; }
    void Write(const std::string& port) override {
        Value = port;
        ++Writes;
    }
    std::string Value;
    int Writes = 0;
};

using test::NamedPort;
using test::UsbAdapter;

// The program's three windows on the fake toolkit, on a catalog, with the machine's ports as
// the test lays them out. Backups and run records go to a folder of the test's own.
struct TestProgram {
    explicit TestProgram(const std::filesystem::path& catalogPath, std::string versionCode = {},
                         std::vector<SerialPortInfo> ports = {NamedPort("ttyS0"),
                                                              NamedPort("ttyUSB0")});

    FakeWindow& Warning() { return Toolkit.Window("WarningForm"); }
    FakeWindow& Main() { return Toolkit.Window("MainForm"); }
    FakeWindow& Prog() { return Toolkit.Window("ProgForm"); }
    std::shared_ptr<sim::ProgrammerSim> Simulator() { return Ports.Simulators().Programmer("SIM"); }

    // The main window as the confirmation dialog opens it, without running it modally.
    void ShowMain(const std::string& word = "YES", bool production = false);
    // The tree node of an item; none when the tree does not list it.
    std::optional<forms::TreeNode> ItemNode(int itemNumber);
    // The item the tree's selection carries; 0 for none or a group.
    int SelectedItem();
    // Picks a node as the user does and lets the selection rest until it is shown.
    void Pick(const std::optional<forms::TreeNode>& node);
    void PickItem(int itemNumber) { Pick(ItemNode(itemNumber)); }

    test::TempDir State;
    std::vector<SerialPortInfo> MachinePorts;
    PortsByName Ports;
    MemoryPortMemory Remembered;
    forms::AppEnvironment Environment;
    FakeToolkit Toolkit;
    forms::ProgramWindows Program;
};

// The main window's memo.
std::vector<std::string> InfoLines(TestProgram& program);

// "Update Firmware" for the item on SIM, as the user clicks it; the dialog's log once the run
// has ended. atEnd runs when the dialog offers "Close", before the user presses it.
std::vector<std::string> UpdateOnSim(TestProgram& program, int itemNumber,
                                     const std::function<void()>& atEnd = {});

}  // namespace ostra::formstest
