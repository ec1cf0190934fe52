/*
 * Turns what Windows reports about ports into the names and details of a port list, working on
 * text alone without asking the system.
 */
#include "platform/ComPortNames.h"

namespace ostra {

std::vector<std::string> ComPortNames(const std::vector<std::string>& systemPortNames) {
    std::vector<std::string> ports;
    for (std::string name : systemPortNames) {
        if (name.find("COM") == std::string::npos) {
            continue;
        }
        if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
            name.erase(colon, 1);
        }
        ports.push_back(std::move(name));
    }
    return ports;
}

SerialPortInfo ComPortInfo(const std::string& name, const ComPortDevice* device) {
    SerialPortInfo port;
    port.Name = name;
    if (device == nullptr) {
        return port;
    }
    port.Usb = device->Enumerator == "USB" || device->Enumerator == "FTDIBUS";
    // The size test comes first because front() and back() need a non-empty string.
    if (!(device->Manufacturer.size() >= 2 && device->Manufacturer.front() == '(' &&
          device->Manufacturer.back() == ')')) {
        port.Vendor = device->Manufacturer;
    }
    port.Model = device->Description;
    // Only USB ids are parsed: USB\VID_0403&PID_6001\A50285BI gives A50285BI, while a tail with
    // '&' or an id without a backslash leaves the serial number empty. An FTDIBUS port counts as
    // USB but gets no serial number.
    if (device->Enumerator == "USB") {
        const std::size_t last = device->InstanceId.rfind('\\');
        const std::string tail =
            last == std::string::npos ? std::string() : device->InstanceId.substr(last + 1);
        if (tail.find('&') == std::string::npos) {
            port.SerialNumber = tail;
        }
    }
    return port;
}

}  // namespace ostra
