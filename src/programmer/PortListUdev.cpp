/*
 * Lists serial ports by asking udev for the devices of the tty subsystem and keeping those with a
 * real parent device. If udev gives no context or enumeration, the list is empty and no error is
 * raised.
 */
#include <libudev.h>

#include <cstring>
#include <memory>

#include "programmer/PortList.h"

namespace ostra {

namespace {

struct UdevDeleter {
    void operator()(udev* handle) const { udev_unref(handle); }
    void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
    void operator()(udev_device* handle) const { udev_device_unref(handle); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Consoles and pseudo-terminals have no device behind them; the legacy 8250 ports always
// exist on a PC whether or not a UART is fitted.
bool HasRealDevice(udev_device* tty) {
    // The parent belongs to the tty's own handle and carries no reference for the caller, so it
    // must not go into a UdevPtr.
    udev_device* parent = udev_device_get_parent(tty);
    if (parent == nullptr) {
        return false;
    }
    const char* name = udev_device_get_sysname(parent);
    // Comparing ten characters makes this a prefix test, so "serial8250.0" is excluded as well.
    return name == nullptr || std::strncmp(name, "serial8250", 10) != 0;
}

}  // namespace

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> ports;
    UdevPtr<udev> context(udev_new());
    if (!context) {
        return ports;
    }
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        return ports;
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "tty");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        const char* path = udev_list_entry_get_name(entry);
        UdevPtr<udev_device> tty(udev_device_new_from_syspath(context.get(), path));
        // A device unplugged since the scan yields a null handle and is skipped.
        if (tty && HasRealDevice(tty.get())) {
            const char* node = udev_device_get_devnode(tty.get());
            if (node != nullptr && std::strncmp(node, "/dev/", 5) == 0) {
                // Dropping five characters turns "/dev/ttyUSB0" into "ttyUSB0"; the string copies
                // the name before the tty handle is released.
                ports.emplace_back(node + 5);
            }
        }
    }
    return ports;
}

}  // namespace ostra
