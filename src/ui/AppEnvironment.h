#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "programmer/SerialPort.h"
#include "ui/PortMemory.h"

namespace ostra::ui {

// What the windows get from the program around them; main() builds it once.
struct AppEnvironment {
    PortOpener& Ports;
    PortMemory& RememberedPort;
    // The names the port box offers, in the order to show them.
    std::function<std::vector<std::string>()> ListPorts;
    // The catalog beside the executable; the Firmware and Images folders lie beside it.
    std::string CatalogPath;
    // The first command-line argument, a version code; empty when there is none.
    std::string VersionCode;
    // Where a run saves the device's EEPROM before the erase.
    std::filesystem::path BackupFolder;
    // The run log that every run appends its record to.
    std::filesystem::path RunRecordFile;
};

}  // namespace ostra::ui
