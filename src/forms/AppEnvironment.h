#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/PortMemory.h"
#include "platform/PortList.h"
#include "platform/SerialPort.h"

namespace ostra::forms {

// The system's requests that the program end (SIGTERM, SIGHUP; a closed session): heard only
// while a run goes on, which they stop at its next block as "Abort" does, so that the run still
// names the EEPROM backup and records itself; the program then ends. At any other time they end
// the program as the system has it.
class EndRequests {
  public:
    virtual ~EndRequests() = default;
    // From now until Ignore, a request waits for Requested instead of ending the program.
    virtual void Hear() = 0;
    virtual void Ignore() = 0;
    virtual bool Requested() const = 0;
};

// What the windows get from the program around them; main() builds it once.
struct AppEnvironment {
    PortOpener& Ports;
    PortMemory& RememberedPort;
    // The ports the port box offers, in the order to show them.
    std::function<std::vector<SerialPortInfo>()> ListPorts;
    // Tells when ports come and go; none reads the list only when the main window is shown. Its
    // monitor may be null where the toolkit hears of ports itself (Win32's device messages).
    std::function<std::unique_ptr<PortMonitor>()> WatchPorts;
    // The catalog shown: beside the executable, named on the command line, the user's own or the
    // installed demo. Its Firmware and Images folders lie beside it.
    std::string CatalogPath;
    // The first command-line argument, a version code; empty when there is none.
    std::string VersionCode;
    // Where a run saves the device's EEPROM before the erase.
    std::filesystem::path BackupFolder;
    // The run log that every run appends its record to.
    std::filesystem::path RunRecordFile;
    // Added to the main window's caption when the catalog does not lie beside the program, so
    // that the user sees which one is shown; empty when it does.
    std::string CatalogNote = {};
    // Other programs find this one by its main window's whole caption (Windows' window search):
    // the catalog note then goes to a line at the window's foot, and the caption stays the title.
    bool CaptionFindsProgram = false;
    // None: nothing is heard, and such a request ends the program at once, as the system has it.
    EndRequests* Ends = nullptr;
    // The serial ledger a run of an item with a serial layout opens; empty: the machine's.
    std::filesystem::path LedgerFile = {};
    // The machine's settings file, whose database= line names the shared database; empty: the
    // machine's own (ledger::DefaultSettingsFile).
    std::filesystem::path SettingsFile = {};
};

}  // namespace ostra::forms
