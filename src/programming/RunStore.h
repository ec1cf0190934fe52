#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programmer/ChipTable.h"
#include "programming/RunReport.h"
#include "programming/RunRequest.h"
#include "programming/UnrestoredBackup.h"

namespace ostra {

// What a store sees of a run just before the erase: the chip, and the EEPROM image that the
// run is about to keep in its backup and write back after the erase.
struct BeforeEraseView {
    const ChipInfo& Chip;
    std::vector<uint8_t>& Eeprom;  // the chip's whole EEPROM; a store may change it
    std::function<void(const std::string&)> Log;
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
};

}  // namespace ostra
