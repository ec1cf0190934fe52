// The udev port listing and monitor on a machine that umockdev makes up: an adapter that is
// plugged in and pulled out while the monitor watches. Runs under umockdev-run, which puts
// umockdev's stand-ins for sysfs, /dev and udev's event socket under the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>

#include <string>

#include "platform/PortList.h"

namespace ostra {
namespace {

// The first P: path of kAdapter with /sys in front. The two must stay in step, because the events
// below are sent for this path.
constexpr const char* kAdapterPath =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0";

// A device tree in umockdev's text format: P: names a device, N: its node, E: a udev property, A:
// a sysfs attribute, and a blank line ends a device. The parents follow the tty, up to the USB
// device.
constexpr const char* kAdapter =
    R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: DEVNAME=/dev/ttyUSB0
E: SUBSYSTEM=tty
E: ID_BUS=usb
E: ID_VENDOR=QinHeng_Electronics
E: ID_MODEL=USB_Serial
E: ID_MODEL_FROM_DATABASE=CH340 serial converter
E: ID_SERIAL_SHORT=
E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0 /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0
A: dev=188:0

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0
E: DRIVER=ch341
E: SUBSYSTEM=usb-serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0
E: DEVTYPE=usb_interface
E: SUBSYSTEM=usb

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
)";

// True when the monitor had news within a second.
bool Announced(PortMonitor& monitor) {
    // A timeout makes poll return 0 and an error -1. Either ends the test of the condition before
    // TakeChanges is called.
    pollfd waiter{monitor.Descriptor(), POLLIN, 0};
    return poll(&waiter, 1, 1000) == 1 && monitor.TakeChanges();
}

// Gives each test a testbed of its own, so devices added by one test are not there for the next.
class UdevPortsTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this under umockdev-run";
        bed_ = umockdev_testbed_new();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, and bed_ is then still
        // null.
        if (bed_ != nullptr) {
            g_object_unref(bed_);
        }
    }
    UMockdevTestbed* bed_ = nullptr;
};

TEST_F(UdevPortsTest, an_adapter_plugged_in_and_pulled_out_is_announced_and_listed) {
    // Watching starts before the adapter exists, so that its add event finds a listener.
    const std::unique_ptr<PortMonitor> monitor = WatchSerialPorts();
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(ListSerialPorts().empty());

    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(bed_, kAdapter, &error));
    umockdev_testbed_uevent(bed_, kAdapterPath, "add");
    ASSERT_TRUE(Announced(*monitor));
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    // Four devices were added, but only the tty counts as a port. The check is fatal because
    // ports[0] is read next.
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].Name, "ttyUSB0");
    EXPECT_TRUE(ports[0].Usb);
    // The database's name where it has one, else the device's own, with blanks.
    EXPECT_EQ(ports[0].Vendor, "QinHeng Electronics");
    EXPECT_EQ(ports[0].Model, "CH340 serial converter");
    EXPECT_EQ(ports[0].SerialNumber, "");
    // DEVLINKS names the by-path link first, yet the by-id one is expected.
    EXPECT_EQ(ports[0].StablePath, "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0");

    // The event goes out while the testbed still holds the device it describes.
    umockdev_testbed_uevent(bed_, kAdapterPath, "remove");
    umockdev_testbed_remove_device(bed_, kAdapterPath);
    EXPECT_TRUE(Announced(*monitor));
    EXPECT_TRUE(ListSerialPorts().empty());
}

TEST_F(UdevPortsTest, a_change_to_a_port_that_stays_is_no_news) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(bed_, kAdapter, &error));
    const std::unique_ptr<PortMonitor> monitor = WatchSerialPorts();
    ASSERT_TRUE(monitor);
    umockdev_testbed_uevent(bed_, kAdapterPath, "change");
    pollfd waiter{monitor->Descriptor(), POLLIN, 0};
    // Polled here rather than through Announced, which is also false on a timeout: the event must
    // have arrived for the false below to mean anything.
    ASSERT_EQ(poll(&waiter, 1, 1000), 1);
    EXPECT_FALSE(monitor->TakeChanges());
}

TEST_F(UdevPortsTest, a_port_as_a_user_names_it_gives_its_adapters_serial_number_if_any) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_file(
        bed_, (std::string(OSTRA_TEST_DATA) + "/udev/ftdi-adapter.umockdev").c_str(), &error))
        << (error != nullptr ? error->message : "");
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    const struct {
        const char* Port;
        const char* Serial;
    } cases[] = {
        {"ttyUSB0", "A50285BI"},
        {"/dev/ttyUSB0", "A50285BI"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "A50285BI"},
        {"ttyAMA0", ""},  // a built-in UART
        {"SIM", ""},
        {"ttyUSB1", ""},
    };
    for (const auto& one : cases) {
        // The port is printed on failure, since all rows share this line.
        EXPECT_EQ(AdapterSerialNumber(one.Port, ports), one.Serial) << one.Port;
    }
    // Without a list passed in, the same answer is expected.
    EXPECT_EQ(AdapterSerialNumber("ttyUSB0"), "A50285BI");
}

TEST_F(UdevPortsTest, an_adapter_without_a_serial_number_gives_none) {
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(bed_, kAdapter, &error));
    // ID_SERIAL_SHORT is present in kAdapter but blank.
    EXPECT_EQ(AdapterSerialNumber("ttyUSB0"), "");
}

}  // namespace
}  // namespace ostra
