#include "platform/PortList.h"

#include <algorithm>

#include "platform/DevicePorts.h"

namespace ostra {

namespace {

// By its name, its device path or its stable path, else by the device a link leads to.
bool NamesPort(const std::string& typed, const SerialPortInfo& port) {
    return typed == port.Name || typed == DevicePath(port.Name) ||
           (!port.StablePath.empty() && typed == port.StablePath) || SameDevice(typed, port.Name);
}

}  // namespace

std::string AdapterSerialNumber(const std::string& port, const std::vector<SerialPortInfo>& ports) {
    const auto found = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& info) {
        return info.Usb && NamesPort(port, info);
    });
    return found == ports.end() ? std::string() : found->SerialNumber;
}

std::string AdapterSerialNumber(const std::string& port) {
    // The listing reads every terminal the system has (some 10 ms): not for the simulator's
    // names, nor for a port that is not there.
    return DevicePresent(port) ? AdapterSerialNumber(port, ListSerialPorts()) : std::string();
}

std::string PortDescription(const SerialPortInfo& port) {
    std::string text = port.Vendor;
    if (!port.Model.empty()) {
        text += (text.empty() ? "" : " ") + port.Model;
    }
    if (!port.SerialNumber.empty()) {
        // The comma appears only after a vendor or model; a serial number alone reads "serial
        // A50285BI".
        text += (text.empty() ? "serial " : ", serial ") + port.SerialNumber;
    }
    return text;
}

void PutUsbAdaptersFirst(std::vector<SerialPortInfo>& ports) {
    std::stable_partition(ports.begin(), ports.end(),
                          [](const SerialPortInfo& port) { return port.Usb; });
}

std::optional<std::size_t> DefaultPortChoice(const std::vector<SerialPortInfo>& ports) {
    if (ports.empty()) {
        return std::nullopt;
    }
    const auto usbCount = std::count_if(ports.begin(), ports.end(),
                                        [](const SerialPortInfo& port) { return port.Usb; });
    // With several adapters none stands out, so index 0 is taken, as with none. For non-USB, USB,
    // non-USB the result is 1, so the list need not be sorted first.
    if (usbCount == 1) {
        const auto usb = std::find_if(ports.begin(), ports.end(),
                                      [](const SerialPortInfo& port) { return port.Usb; });
        return static_cast<std::size_t>(usb - ports.begin());
    }
    return 0;
}

}  // namespace ostra
