#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "programming/RunRecord.h"

namespace ostra {

// The EEPROM backup of a board whose update stopped after the erase, which no later run or
// restore has put back onto a board. A chip has no identity that could be read: only the user
// can say whether a board is that one.
struct UnrestoredBackup {
    std::filesystem::path Backup;
    RunRecord Record;  // the run that stopped after the erase
    // When that run ended; nothing when its record's time does not read.
    std::optional<std::chrono::system_clock::time_point> StoppedAt;
};

// The newest unrestored backup of a run on this port (as the run named it), from the run log:
// the latest record that names a backup decides about it. A run or a restore that succeeded
// with a backup written as the EEPROM puts it back; a run that failed after the erase leaves
// its backup unrestored. A backup whose file is gone is passed over. Reads the records newest
// first and stops at the first answer.
std::optional<UnrestoredBackup> FindUnrestoredBackup(const std::filesystem::path& recordFile,
                                                     const std::string& portName);

// When the backup's update stopped, in the machine's time zone: "2026-12-16 06:15:43"; the
// record's own text when its time does not read.
std::string StoppedAtLocalText(const UnrestoredBackup& backup);

// The time of a record, "2026-12-16T05:15:43.120Z"; nothing for a text of another form.
std::optional<std::chrono::system_clock::time_point> ParseIsoUtcText(const std::string& text);

}  // namespace ostra
