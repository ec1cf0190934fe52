#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileDigest.h"
#include "platform/SerialPort.h"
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
    // Read the written fuses back and stop before the erase when one differs.
    bool VerifyFuses = false;
    // The firmware file's SHA-256 as the catalog gives it; empty: not checked. Given, the run
    // reads the file once before it opens the port, refuses bytes that differ, and loads the
    // image from those bytes.
    std::string FirmwareSha256{};
};

// The firmware update of one device: identify the chip, load the firmware, write fuses and
// timing value, keep the EEPROM across the erase (in memory and in a backup file), write and
// verify the flash. Every step is one log line.
class ProgrammingRun {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // backupFolder: where the device's EEPROM is saved before the erase; clock: the time that
    // names the backup.
    ProgrammingRun(PortOpener& ports, std::filesystem::path backupFolder,
                   WallClock clock = &std::chrono::system_clock::now);
    RunResult Execute(const RunParameters& parameters, RunObserver& observer);
    // The EEPROM backup the latest run saved before its erase; empty when it did not get there.
    // Set before the run reports its end.
    const std::filesystem::path& LastBackup() const { return lastBackup_; }
    // The size and SHA-256 of the firmware bytes the latest run checked; none when it checked
    // none.
    const std::optional<FileDigest>& CheckedDigest() const { return checkedDigest_; }

  private:
    PortOpener& ports_;
    std::filesystem::path backupFolder_;
    WallClock clock_;
    std::filesystem::path lastBackup_;
    std::optional<FileDigest> checkedDigest_;
};

// eeprom-backups in the user's data folder (platform/UserFolders.h).
std::filesystem::path DefaultEepromBackupFolder();

}  // namespace ostra
