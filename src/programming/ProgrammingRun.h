#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/SerialPort.h"
#include "programming/RunEvents.h"
#include "programming/RunReport.h"
#include "programming/RunRequest.h"
#include "programming/RunStore.h"

namespace ostra {

// The firmware update of one device: identify the chip, load the firmware, write fuses and
// timing value, keep the EEPROM across the erase (in memory and in a backup file), write and
// verify the flash. Every step is one log line. One object may run many requests, one at a
// time; nothing of a run outlives it but what its stores keep.
class ProgrammingRun {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // ports: where the run opens its port unless the request brings an open line;
    // backupFolder: where the device's EEPROM is saved before the erase; clock: the time that
    // names the backup, starts the record and measures the phases.
    ProgrammingRun(PortOpener& ports, std::filesystem::path backupFolder,
                   WallClock clock = &std::chrono::system_clock::now);

    // Called around every run, in the order added: the run log, a ledger.
    void AddStore(RunStore& store) { stores_.push_back(&store); }

    // Runs the request; the front end hears every step and RunFinished last, after the port
    // is closed and the stores have the report. Never throws.
    RunReport Execute(const RunRequest& request, RunFrontEnd& frontEnd);

  private:
    PortOpener& ports_;
    std::filesystem::path backupFolder_;
    WallClock clock_;
    std::vector<RunStore*> stores_;
};

// eeprom-backups in the user's data folder (platform/UserFolders.h).
std::filesystem::path DefaultEepromBackupFolder();

}  // namespace ostra
