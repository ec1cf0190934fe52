// The main window's port box: the machine's ports by name with what they are, the port offered
// at the start, and the list following adapters as they come and go.
#include <gtest/gtest.h>

#include <ostream>

#include "FormsTestSupport.h"

namespace ostra::formstest {
namespace {

using C = forms::MainFormControls;

// Takes the names alone, in the order of the list; details and tips are checked elsewhere.
std::vector<std::string> BoxItems(const FakeControl& box) {
    std::vector<std::string> items;
    for (const forms::ComboEntry& entry : box.Entries) {
        items.push_back(entry.Text);
    }
    return items;
}

struct StartCase {
    const char* Name;
    friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.Name; }
    std::vector<SerialPortInfo> Ports;
    // Empty when no port was stored before.
    const char* Remembered;
    const char* Shown;
    // Position of the shown port in the list. It is empty when the text in the box is no entry of
    // the list, as with the simulator or on a machine without ports.
    std::optional<std::size_t> Index;
};

class PortAtStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(PortAtStartTest, the_remembered_port_else_the_only_adapter_else_the_first_port) {
    const StartCase& c = GetParam();
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path(), {}, c.Ports);
    // Has to be set before ShowMain, after which the box already holds the port that was chosen at
    // the start.
    program.Remembered.Value = c.Remembered;
    program.ShowMain();
    const FakeControl& box = program.Main()[C::PortBox];
    EXPECT_EQ(box.Text, c.Shown);
    EXPECT_EQ(box.Chosen, c.Index);
    // The list holds the machine's ports and nothing more: a remembered port that is gone, or the
    // simulator, must not be added as an entry.
    EXPECT_EQ(box.Entries.size(), c.Ports.size());
}

const SerialPortInfo kAma = NamedPort("ttyAMA0");
const SerialPortInfo kUsb0 = UsbAdapter("ttyUSB0", "A50285BI");
const SerialPortInfo kUsb1 = UsbAdapter("ttyUSB1", "B7741C02");

// With two adapters neither is the only one, so the choice falls to the first port of the list.
// "TTYUSB1" is matched without regard to case and shown in the machine's own spelling, "ttyUSB1",
// at index 1. Without ports the box stays empty, even when a port was remembered.
INSTANTIATE_TEST_SUITE_P(
    Machines, PortAtStartTest,
    testing::Values(
        StartCase{"nothing_remembered_one_adapter", {kUsb0, kAma}, "", "ttyUSB0", 0},
        StartCase{"remembered_one_gone_one_adapter", {kUsb0, kAma}, "ttyUSB5", "ttyUSB0", 0},
        StartCase{"remembered_one_gone_two_adapters_the_first_port",
                  {kUsb0, kUsb1, kAma},
                  "ttyUSB9",
                  "ttyUSB0",
                  0},
        StartCase{"no_adapter_the_first_port", {kAma}, "", "ttyAMA0", 0},
        StartCase{"the_remembered_port_comes_first", {kUsb0, kAma}, "ttyAMA0", "ttyAMA0", 1},
        StartCase{"remembered_in_another_case", {kUsb0, kUsb1}, "TTYUSB1", "ttyUSB1", 1},
        StartCase{"no_ports_nothing_never_COM1", {}, "", "", std::nullopt},
        StartCase{"a_gone_port_where_there_is_none", {}, "ttyUSB9", "", std::nullopt},
        // The simulator is never listed: remembered, it is kept as the user typed it.
        StartCase{"the_simulator", {kUsb0, kAma}, "SIM", "SIM", std::nullopt},
        StartCase{"the_simulator_with_a_chip",
                  {kUsb0},
                  "sim:ATmega2560",
                  "sim:ATmega2560",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PortBoxTest, the_port_is_remembered_across_two_starts) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram first(catalog.Path());
    first.ShowMain();
    EXPECT_EQ(first.Main()[C::PortBox].Text, "ttyS0");
    first.Main().Type(C::PortBox, "SIM:ATmega2560");
    first.Main().Click(C::ExitButton);
    // Leaving the program stores the port once; typing alone must not add a write of its own.
    EXPECT_EQ(first.Remembered.Writes, 1);

    TestProgram second(catalog.Path());
    // Each TestProgram has its own store, so the value is carried over by hand, as the machine
    // would keep it between two starts.
    second.Remembered.Value = first.Remembered.Value;
    second.ShowMain();
    EXPECT_EQ(second.Main()[C::PortBox].Text, "SIM:ATmega2560");
}

TEST(PortBoxTest, each_port_shows_what_it_is_beside_its_name) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path(), {}, {kUsb0, kAma});
    program.ShowMain();
    const FakeControl& box = program.Main()[C::PortBox];
    ASSERT_EQ(box.Entries.size(), 2u);
    EXPECT_EQ(box.Entries[0].Text, "ttyUSB0");
    EXPECT_EQ(box.Entries[0].Detail,
              "Future Technology Devices International, Ltd FT232 Serial (UART) IC, serial "
              "A50285BI");
    // The tip is the detail, a line break and the stable path. With no detail, as for the plain
    // port below, the tip is empty too.
    EXPECT_EQ(box.Entries[0].Tip, box.Entries[0].Detail + "\n" + kUsb0.StablePath);
    EXPECT_EQ(box.Entries[1].Detail, "");
    EXPECT_EQ(box.Entries[1].Tip, "");
    // The box holds the name alone: that is what is handed to the run.
    EXPECT_EQ(box.Text, "ttyUSB0");
    // The box takes over the tip of the entry that is chosen, here the first one.
    EXPECT_EQ(box.ToolTip, box.Entries[0].Tip);
}

TEST(PortBoxTest, an_adapter_plugged_in_appears_and_one_pulled_out_disappears) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path(), {}, {kAma});
    program.Remembered.Value = "ttyAMA0";
    program.ShowMain();
    // A reference, not a copy: the checks below see the box as it is after each change of the
    // ports.
    const FakeControl& box = program.Main()[C::PortBox];
    EXPECT_EQ(box.Text, "ttyAMA0");

    // Plugged in: listed first; the port in use stays chosen.
    program.MachinePorts = {kUsb0, kAma};
    // Changing MachinePorts alters only what the program will find; the announcement makes it look
    // again. The two always go in this order.
    program.Toolkit.AnnouncePortChange();
    EXPECT_EQ(BoxItems(box), (std::vector<std::string>{"ttyUSB0", "ttyAMA0"}));
    EXPECT_EQ(box.Text, "ttyAMA0");
    // The port in use moves from index 0 to 1 because the adapter is listed before it. Keeping the
    // old index would switch the user to ttyUSB0 unasked.
    EXPECT_EQ(box.Chosen, std::optional<std::size_t>(1));

    // The chosen port pulled out: the only adapter is offered instead.
    program.MachinePorts = {kUsb0};
    program.Toolkit.AnnouncePortChange();
    EXPECT_EQ(BoxItems(box), std::vector<std::string>{"ttyUSB0"});
    EXPECT_EQ(box.Text, "ttyUSB0");

    // The last one pulled out: nothing is offered; plugged in again: it is.
    program.MachinePorts = {};
    program.Toolkit.AnnouncePortChange();
    EXPECT_TRUE(box.Entries.empty());
    EXPECT_EQ(box.Text, "");
    // A different adapter this time, so the name and the serial number in the tip must come from
    // the new list and not from what was shown before.
    program.MachinePorts = {kUsb1};
    program.Toolkit.AnnouncePortChange();
    EXPECT_EQ(box.Text, "ttyUSB1");
    EXPECT_NE(box.ToolTip.find("B7741C02"), std::string::npos);
}

TEST(PortBoxTest, a_typed_port_stays_as_typed_while_adapters_come_and_go) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path(), {}, {kAma});
    program.ShowMain();
    program.Main().Type(C::PortBox, "SIM:ATmega2560");
    program.MachinePorts = {kUsb0, kAma};
    program.Toolkit.AnnouncePortChange();
    EXPECT_EQ(program.Main()[C::PortBox].Entries.size(), 2u);
    EXPECT_EQ(program.Main()[C::PortBox].Text, "SIM:ATmega2560");
    // The typed text matches no entry, so there is no tip to show beside it.
    EXPECT_EQ(program.Main()[C::PortBox].ToolTip, "");
    program.MachinePorts = {kUsb0};
    program.Toolkit.AnnouncePortChange();
    // A chosen port that disappears is replaced by another, but this text was never in the list,
    // so losing ttyAMA0 must not touch it.
    EXPECT_EQ(program.Main()[C::PortBox].Text, "SIM:ATmega2560");
}

}  // namespace
}  // namespace ostra::formstest
