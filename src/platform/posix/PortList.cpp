/*
 * Finds the machine's serial ports through libudev and watches for ports that come and go.
 * ListSerialPorts takes one snapshot: it walks the tty subsystem, drops entries without real
 * hardware behind them and turns the rest into SerialPortInfo records. WatchSerialPorts returns a
 * monitor whose descriptor a caller can wait on; TakeChanges then drains the pending events and
 * tells only that something changed, not what, so the new state has to come from a fresh list. The
 * two share no state, as each makes its own udev context.
 */
#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/PortList.h"

namespace ostra {

namespace {

// One deleter serves all four udev types, as overload resolution picks the matching unref.
// unique_ptr does not call it on null, so a failed udev call needs no special case.
struct UdevDeleter {
    void operator()(udev* handle) const { udev_unref(handle); }
    void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
    void operator()(udev_device* handle) const { udev_device_unref(handle); }
    void operator()(udev_monitor* handle) const { udev_monitor_unref(handle); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

constexpr const char* kStableFolder = "/dev/serial/by-id/";

// Consoles and pseudo-terminals have no device behind them; the legacy 8250 ports always
// exist on a PC whether or not a UART is fitted.
bool HasRealDevice(udev_device* tty) {
    // The parent is owned by tty and comes without a reference of its own, so it must not be put
    // into a UdevPtr.
    udev_device* parent = udev_device_get_parent(tty);
    if (parent == nullptr) {
        return false;
    }
    const char* name = udev_device_get_sysname(parent);
    return name == nullptr || std::strncmp(name, "serial8250", 10) != 0;
}

// A property that is not set becomes an empty text, because a std::string must not be built from
// null.
std::string Property(udev_device* device, const char* key) {
    const char* value = udev_device_get_property_value(device, key);
    return value != nullptr ? value : "";
}

// The hardware database's name, else the one the device gives itself (with "_" for blanks).
std::string DeviceName(udev_device* device, const char* fromDatabase, const char* own) {
    std::string name = Property(device, fromDatabase);
    if (name.empty()) {
        name = Property(device, own);
        // "USB_Serial" becomes "USB Serial"; a name from the database is returned as it is,
        // underscores included.
        std::replace(name.begin(), name.end(), '_', ' ');
    }
    return name;
}

// The device's links, as udev lists them: blank-separated paths.
std::string StablePath(udev_device* device) {
    std::istringstream links(Property(device, "DEVLINKS"));
    std::string path;
    while (links >> path) {
        // Searching from position 0 can match only at the start, so this is a prefix test. Links
        // in other folders, such as /dev/serial/by-path/, are passed over; without a match the
        // result is empty.
        if (path.rfind(kStableFolder, 0) == 0) {
            return path;
        }
    }
    return {};
}

// node must begin with "/dev/", which ListSerialPorts checks before the call: the name starts 5
// characters in, so "/dev/ttyUSB0" gives "ttyUSB0".
SerialPortInfo Describe(udev_device* tty, const char* node) {
    SerialPortInfo port;
    port.Name = node + std::strlen("/dev/");
    // Either sign is enough. The search through the parents also finds a USB device when no udev
    // rule has set ID_BUS.
    port.Usb = Property(tty, "ID_BUS") == "usb" ||
               udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device") != nullptr;
    port.Vendor = DeviceName(tty, "ID_VENDOR_FROM_DATABASE", "ID_VENDOR");
    port.Model = DeviceName(tty, "ID_MODEL_FROM_DATABASE", "ID_MODEL");
    port.SerialNumber = Property(tty, "ID_SERIAL_SHORT");
    port.StablePath = StablePath(tty);
    return port;
}

class UdevPortMonitor : public PortMonitor {
  public:
    UdevPortMonitor(UdevPtr<udev> context, UdevPtr<udev_monitor> monitor)
        : context_(std::move(context)), monitor_(std::move(monitor)) {}

    // The descriptor belongs to the monitor: it is valid only while this object lives, and callers
    // must not close it.
    int Descriptor() const override { return udev_monitor_get_fd(monitor_.get()); }

    // Reads on after the first match, since an event left in the socket would keep the descriptor
    // readable. Other actions, such as "change", are taken out without being reported.
    bool TakeChanges() override {
        bool changed = false;
        // The monitor's socket does not block: this ends when nothing more is pending.
        while (UdevPtr<udev_device> device{udev_monitor_receive_device(monitor_.get())}) {
            const char* action = udev_device_get_action(device.get());
            if (action != nullptr &&
                (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0)) {
                changed = true;
            }
        }
        return changed;
    }

  private:
    // Declared first and so destroyed last: the monitor goes before the context it was made from.
    UdevPtr<udev> context_;
    UdevPtr<udev_monitor> monitor_;
};

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts() {
    std::vector<SerialPortInfo> ports;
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
        // The device may have been unplugged since the scan, in which case tty is null and the
        // entry is skipped.
        if (tty && HasRealDevice(tty.get())) {
            const char* node = udev_device_get_devnode(tty.get());
            if (node != nullptr && std::strncmp(node, "/dev/", 5) == 0) {
                ports.push_back(Describe(tty.get(), node));
            }
        }
    }
    PutUsbAdaptersFirst(ports);
    return ports;
}

// Returns null when udev cannot be reached or the monitor cannot be set up, so callers must check.
// The filter is set before receiving starts, which keeps events of other subsystems out of the
// queue.
std::unique_ptr<PortMonitor> WatchSerialPorts() {
    UdevPtr<udev> context(udev_new());
    if (!context) {
        return nullptr;
    }
    // "udev": events after the rules have run, so the names and links are in place.
    UdevPtr<udev_monitor> monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        return nullptr;
    }
    return std::make_unique<UdevPortMonitor>(std::move(context), std::move(monitor));
}

}  // namespace ostra
