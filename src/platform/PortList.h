#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostra {

// One serial port with what a person recognises it by. Every field but Name may be empty.
struct SerialPortInfo {
    // As a user types it, without a device folder: ttyUSB0, COM3.
    std::string Name;
    // The USB vendor and model, from the hardware database where it knows them.
    std::string Vendor;
    std::string Model;
    std::string SerialNumber;
    // A path that names this adapter whatever order it was plugged in, e.g.
    // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0.
    std::string StablePath;
    bool Usb = false;
};

// The machine's serial ports, USB adapters first, each kind in the order the system reports
// them. One implementation per platform.
std::vector<SerialPortInfo> ListSerialPorts();

// Tells when ports may have come or gone. One implementation per platform.
class PortMonitor {
  public:
    virtual ~PortMonitor() = default;
    // A descriptor that becomes readable when there is news.
    virtual int Descriptor() const = 0;
    // Takes what is pending; true when a port came or went.
    virtual bool TakeChanges() = 0;
};

// Nothing when the platform cannot watch its ports.
std::unique_ptr<PortMonitor> WatchSerialPorts();

// "FTDI FT232R USB UART, serial A50285BI": the words a person knows the port by; empty for a
// port that tells nothing about itself.
std::string PortDescription(const SerialPortInfo& port);

// The USB serial number of the adapter behind a port as a user names it (ttyUSB0,
// /dev/ttyUSB0, a path that links to it such as its /dev/serial/by-id/ one; COM3), from the
// listing; empty for a port that has none or is not listed (SIM, a pseudo-terminal, a UART).
std::string AdapterSerialNumber(const std::string& port, const std::vector<SerialPortInfo>& ports);
// The same from the machine's ports now.
std::string AdapterSerialNumber(const std::string& port);

// USB adapters first; the order inside each kind is kept.
void PutUsbAdaptersFirst(std::vector<SerialPortInfo>& ports);

// The port to offer when the remembered one is not there: the only USB adapter when there is
// exactly one, else the first port; nothing when there are none.
std::optional<std::size_t> DefaultPortChoice(const std::vector<SerialPortInfo>& ports);

}  // namespace ostra
