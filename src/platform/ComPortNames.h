#pragma once

#include <string>
#include <vector>

#include "platform/PortList.h"

namespace ostra {

// Windows lists every port its print spooler knows (COM1:, LPT1:, FILE:, …). The serial ones
// are those whose name holds "COM" (with case, anywhere); each loses its first ":".
std::vector<std::string> ComPortNames(const std::vector<std::string>& systemPortNames);

// What Windows' device manager knows of one serial port, as its setup functions report it.
struct ComPortDevice {
    std::string PortName;      // COM3
    std::string Enumerator;    // the bus driver that found it: USB, FTDIBUS, ACPI, …
    std::string InstanceId;    // USB\VID_0403&PID_6001\A50285BI
    std::string Manufacturer;  // FTDI; "(Standard port types)" for the built-in ones
    std::string Description;   // USB Serial Port
};

// The port as the port box offers it: a USB adapter when a USB bus driver found it, with its
// maker and kind, and the serial number its instance id ends in (a device without one has an id
// the system made up, with '&' in it). Windows' placeholders for a maker, in parentheses, are no
// maker. Without a device, the name alone.
SerialPortInfo ComPortInfo(const std::string& name, const ComPortDevice* device);

}  // namespace ostra
