#pragma once

#include <string>

#include "platform/PortList.h"

namespace ostra::test {

// A port known by its name alone, as a built-in UART is.
inline SerialPortInfo NamedPort(const std::string& name) {
    SerialPortInfo port;
    port.Name = name;
    return port;
}

// An FTDI USB adapter with its serial number and the stable name udev gives it.
inline SerialPortInfo UsbAdapter(const std::string& name, const std::string& serial) {
    SerialPortInfo port;
    port.Name = name;
    port.Vendor = "Future Technology Devices International, Ltd";
    port.Model = "FT232 Serial (UART) IC";
    port.SerialNumber = serial;
    port.StablePath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0";
    port.Usb = true;
    return port;
}

}  // namespace ostra::test
