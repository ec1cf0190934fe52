// What a port is called in the lists, their order, and which port is offered first.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/PortList.h"

namespace ostra {
namespace {

// Fills in only what ordering and the default choice are tested on; the other text fields stay
// empty.
SerialPortInfo Port(const std::string& name, bool usb) {
    SerialPortInfo port;
    port.Name = name;
    port.Usb = usb;
    return port;
}

TEST(PortListTest, a_description_holds_what_the_port_tells_about_itself) {
    // Maker and product are joined by a blank, and the serial number follows a comma only if
    // something stands before it. With the serial number alone the text starts at "serial", and
    // with nothing known it is empty. The by-id path of the first case never shows up.
    struct Case {
        SerialPortInfo Port;
        std::string Expected;
    } cases[] = {
        {{"ttyUSB0", "FTDI", "FT232 Serial (UART) IC", "A50285BI", "/dev/serial/by-id/x", true},
         "FTDI FT232 Serial (UART) IC, serial A50285BI"},
        {{"ttyUSB1", "QinHeng Electronics", "CH340 serial converter", "", "", true},
         "QinHeng Electronics CH340 serial converter"},
        {{"ttyACM0", "", "", "8513332303635", "", true}, "serial 8513332303635"},
        {{"ttyAMA0", "", "", "", "", false}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortDescription(c.Port), c.Expected) << c.Port.Name;
    }
}

TEST(PortListTest, usb_adapters_come_first_and_each_kind_keeps_its_order) {
    std::vector<SerialPortInfo> ports = {Port("ttyAMA0", false), Port("ttyUSB1", true),
                                         Port("ttyS4", false), Port("ttyACM0", true)};
    // The order within each kind must survive: ttyUSB1 stays ahead of ttyACM0, which a sort by
    // name would swap.
    PutUsbAdaptersFirst(ports);
    std::vector<std::string> names;
    for (const SerialPortInfo& port : ports) {
        names.push_back(port.Name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ttyUSB1", "ttyACM0", "ttyAMA0", "ttyS4"}));
}

TEST(PortListTest, the_port_offered_is_the_only_usb_adapter_else_the_first_port) {
    struct Case {
        const char* Name;
        std::vector<SerialPortInfo> Ports;
        // An index into Ports, or nullopt for an empty list. Two adapters leave the choice open,
        // so it falls back to index 0, even though ttyS4 there is no adapter.
        std::optional<std::size_t> Expected;
    } cases[] = {
        {"no ports", {}, std::nullopt},
        {"one port, no adapter", {Port("ttyAMA0", false)}, 0},
        {"the only adapter after other ports", {Port("ttyAMA0", false), Port("ttyUSB0", true)}, 1},
        {"two adapters: the first port",
         {Port("ttyS4", false), Port("ttyUSB0", true), Port("ttyUSB1", true)},
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultPortChoice(c.Ports), c.Expected) << c.Name;
    }
}

}  // namespace
}  // namespace ostra
