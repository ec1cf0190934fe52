#pragma once

#include <filesystem>
#include <string>

#include "programmer/SerialPort.h"
#include "programming/RunObserver.h"

namespace ostra {

// What one run needs: the port and the item's firmware, fuses and timing value as the
// catalog writes them (empty: leave alone / keep 100).
struct RunParameters {
    std::string PortName;
    std::string FlashFile;
    std::string FuseLo;
    std::string FuseHi;
    std::string FuseEx;
    std::string Speed;
};

// The firmware update of one device: identify the chip, load the firmware, write fuses and
// timing value, keep the EEPROM across the erase (in memory and in a backup file), write and
// verify the flash. Every step is one log line.
class ProgrammingRun {
  public:
    // backupFolder: where the device's EEPROM is saved before the erase.
    ProgrammingRun(PortOpener& ports, std::filesystem::path backupFolder);
    RunResult Execute(const RunParameters& parameters, RunObserver& observer);

  private:
    PortOpener& ports_;
    std::filesystem::path backupFolder_;
};

// eeprom-backups in the user's data folder (programming/UserFolders.h).
std::filesystem::path DefaultEepromBackupFolder();

}  // namespace ostra
