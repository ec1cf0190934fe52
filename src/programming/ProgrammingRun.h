#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileDigest.h"
#include "platform/SerialPort.h"
#include "programming/EepromBackup.h"
#include "programming/RunObserver.h"
#include "programming/UnrestoredBackup.h"

namespace ostra {

class TRavaRava;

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
    // An EEPROM backup (UTF-8 path) to write, every block of it, as the board's EEPROM instead
    // of what the run reads: for a board that an update left erased. Empty: keep what is read.
    std::string EepromFrom = {};
    // When the EEPROM reads all blank, look for a backup of this port that an update which
    // stopped after the erase left unrestored, and offer it to the observer. Off where boards
    // are swapped without a word (production, several ports, a station).
    bool OfferUnrestoredBackup = true;
    // The firmware file's SHA-256 as the catalog gives it; empty: not checked. Given, the run
    // reads the file once before it opens the port, refuses bytes that differ, and loads the
    // image from those bytes.
    std::string FirmwareSha256 = {};
};

// What became of the device's EEPROM in a run.
struct RunEeprom {
    // Where the EEPROM the run writes back is kept: the backup it saved of what it read, or the
    // backup it writes instead. Empty when the run did not get that far.
    std::filesystem::path Backup;
    bool FromBackup = false;  // the run writes Backup instead of what it read
    bool Erased = false;      // the chip erase was begun
    // With FromBackup: where the EEPROM the board held is kept, when it held data that Backup
    // lacks (it may be another board); empty otherwise.
    std::filesystem::path Replaced;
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
    // What the latest run did with the EEPROM; set before the run reports its end.
    const RunEeprom& Eeprom() const { return eeprom_; }
    // The size and SHA-256 of the firmware bytes the latest run checked; none when it checked
    // none.
    const std::optional<FileDigest>& CheckedDigest() const { return checkedDigest_; }

    // Where a run looks for the unrestored backup of a port (OfferUnrestoredBackup); without
    // it, nothing is offered.
    using UnrestoredLookup = std::function<std::optional<UnrestoredBackup>(const std::string&)>;
    void SetUnrestoredLookup(UnrestoredLookup lookup) { unrestoredLookup_ = std::move(lookup); }

  private:
    // The backup to write instead of what was read, when there is one: the given one, or an
    // unrestored one the observer takes. Logs and keeps what the board held when it is more.
    std::optional<EepromBackupImage> ChooseEepromSource(
        const RunParameters& parameters, std::optional<EepromBackupImage> given,
        const TRavaRava& link, RunObserver& observer,
        const std::function<void(const std::string&)>& log);

    PortOpener& ports_;
    std::filesystem::path backupFolder_;
    WallClock clock_;
    RunEeprom eeprom_;
    std::optional<FileDigest> checkedDigest_;
    UnrestoredLookup unrestoredLookup_;
};

// The ostra-cli command that runs this update again with the backup written as the EEPROM.
std::string CommandWithBackup(const RunParameters& parameters, const std::filesystem::path& backup);
// The plain words for a board left erased (eraseDone false: the erase was begun, maybe not
// done): where its EEPROM is, and the command that finishes the update with it.
std::string ErasedBoardAdvice(const RunParameters& parameters, const std::filesystem::path& backup,
                              bool eraseDone = true);

// eeprom-backups in the user's data folder (platform/UserFolders.h).
std::filesystem::path DefaultEepromBackupFolder();

}  // namespace ostra
