#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programmer/ChipTable.h"
#include "programming/RunEvents.h"
#include "programming/RunReport.h"
#include "programming/RunRequest.h"
#include "programming/UnrestoredBackup.h"

namespace ostra {

using RunLog = std::function<void(const std::string&)>;

// What a store sees of a run just before the erase: the chip, and the EEPROM image that the
// run is about to keep in its backup and write back after the erase.
struct BeforeEraseView {
    const ChipInfo& Chip;
    std::vector<uint8_t>& Eeprom;  // the chip's whole EEPROM; a store may change it
    RunLog Log;
    // What the board's EEPROM read, whatever the run writes instead.
    const std::vector<uint8_t>& BoardEeprom;
    // The backup written instead of what was read; empty when the run keeps what it read.
    std::filesystem::path FromBackup;
    // The report so far: the run's id; a store sets the board's serial number in it.
    RunReport& Report;
    // Asks the run's front end (RunFrontEnd::Decide).
    std::function<bool(const RunQuestion&)> Ask;
    // Saves what the board read in a backup of its own, before a store changes it; returns the
    // file, which the report names as Eeprom.Replaced.
    std::function<std::filesystem::path()> KeepBoardEeprom;
};

// Where a run's facts are kept beyond the run: the run log, a ledger. A run calls its stores in
// the order they were added.
class RunStore {
  public:
    virtual ~RunStore() = default;
    // Before the port opens. Throws (std::runtime_error) to refuse the run; nothing has reached
    // the device then.
    virtual void BeforePort(const RunRequest& /*request*/) {}
    // After the agreed EEPROM read and every question, before the backup is saved and the chip
    // erased. Throws to stop the run there: the board keeps everything but its fuses.
    virtual void BeforeErase(const RunRequest& /*request*/, BeforeEraseView& /*view*/) {}
    // The backup is saved (report.Eeprom.Backup), the erase is next. Throws to stop the run
    // before the erase.
    virtual void BeforeEraseSent(const RunRequest& /*request*/, const RunReport& /*report*/) {}
    // After the erase, every EEPROM block below end has been written back and verified (or was
    // blank and skipped). Told again whenever end grows; never throws.
    virtual void EepromVerified(const RunRequest& /*request*/, uint32_t /*end*/,
                                const RunLog& /*log*/) {}
    // After the run, before its front end hears the end. Returns what could not be kept, for
    // one more log line; it never fails the run.
    virtual std::optional<std::string> AfterRun(const RunRequest& /*request*/,
                                                const RunReport& /*report*/) {
        return std::nullopt;
    }
    // The backup of an update on this port that stopped after the erase and was not put back
    // since, if this store knows of one.
    virtual std::optional<UnrestoredBackup> FindUnrestored(const std::string& /*port*/) const {
        return std::nullopt;
    }
    // Whether this store keeps an item's serial numbers: a run of an item with a serial layout
    // and no such store is refused before the port opens.
    virtual bool KeepsSerialNumbers() const { return false; }
};

}  // namespace ostra
