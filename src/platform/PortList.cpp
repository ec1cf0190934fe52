/*
 * Orders ports, describes them and picks a default, using only the fields already filled in.
 */
#include "platform/PortList.h"

#include <algorithm>

namespace ostra {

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
