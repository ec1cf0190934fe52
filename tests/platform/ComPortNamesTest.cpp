/*
 * Checks how a raw list of Windows port names is reduced to COM ports, and how one such port is
 * described from the record the device manager holds for it. The filter works on plain strings,
 * and the description needs only a name and an optional device record, so the tests use literals
 * and no hardware.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ComPortNames.h"

namespace ostra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ComPortNames, keeps_the_com_ports_in_order_without_their_first_colon) {
    EXPECT_THAT(ComPortNames({"COM3:", "LPT1:", "COM1:", "FILE:", "COM10:", "USB001"}),
                ElementsAre("COM3", "COM1", "COM10"));
}

TEST(ComPortNames, looks_for_com_anywhere_and_with_case) {
    // "com2:" is dropped because the match is case-sensitive, while "MyCOMPort:x:" loses just its
    // first colon and becomes "MyCOMPortx:".
    EXPECT_THAT(ComPortNames({"\\\\.\\COM7", "com2:", "Ne00:", "MyCOMPort:x:"}),
                ElementsAre("\\\\.\\COM7", "MyCOMPortx:"));
}

TEST(ComPortNames, nothing_listed_gives_nothing) {
    EXPECT_THAT(ComPortNames({}), IsEmpty());
    EXPECT_THAT(ComPortNames({"LPT1:", "FILE:"}), IsEmpty());
}

// What labels a failing row; the fields after Device are the values expected in the resulting
// SerialPortInfo.
struct DeviceCase {
    const char* What;
    ComPortDevice Device;
    const char* Vendor;
    const char* Model;
    const char* Serial;
    bool Usb;
};

TEST(ComPortInfo, says_what_the_device_manager_knows_of_the_port) {
    const DeviceCase cases[] = {
        {"an FTDI adapter with its own serial number",
         {"COM5", "USB", "USB\\VID_0403&PID_6001\\A50285BI", "FTDI", "USB Serial Port"},
         "FTDI",
         "USB Serial Port",
         "A50285BI",
         true},
        {"an adapter without one: the system's made-up id is no serial number",
         {"COM6", "USB", "USB\\VID_1A86&PID_7523\\5&2B0C5C3&0&2", "wch.cn", "USB-SERIAL CH340"},
         "wch.cn",
         "USB-SERIAL CH340",
         "",
         true},
        {"FTDI's own bus driver",
         {"COM7", "FTDIBUS", "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "FTDI",
          "USB Serial Port"},
         "FTDI",
         "USB Serial Port",
         "",
         true},
        {"the built-in port, whose maker is a placeholder",
         {"COM1", "ACPI", "ACPI\\PNP0501\\0", "(Standard port types)", "Communications Port"},
         "",
         "Communications Port",
         "",
         false},
    };
    for (const DeviceCase& c : cases) {
        // The device's bus decides Usb, and FTDIBUS counts as USB too. A last id part with
        // ampersands, as in 5&2B0C5C3&0&2, gives an empty serial number.
        const SerialPortInfo port = ComPortInfo(c.Device.PortName, &c.Device);
        EXPECT_EQ(port.Name, c.Device.PortName) << c.What;
        EXPECT_EQ(port.Vendor, c.Vendor) << c.What;
        EXPECT_EQ(port.Model, c.Model) << c.What;
        EXPECT_EQ(port.SerialNumber, c.Serial) << c.What;
        EXPECT_EQ(port.Usb, c.Usb) << c.What;
    }
    // Without a device record the name is all that is known, so the description must be empty.
    const SerialPortInfo alone = ComPortInfo("COM9", nullptr);
    EXPECT_EQ(alone.Name, "COM9");
    EXPECT_TRUE(PortDescription(alone).empty());
    EXPECT_FALSE(alone.Usb);
}

}  // namespace
}  // namespace ostra
