#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileDigest.h"

namespace ostra {

enum class RunOutcome {
    kSucceeded,
    kProgError,     // a link error: its code's text is already in the log
    kOtherFailure,  // anything else (a fuse text that is no number, a file that cannot be read)
};

// What became of the device's EEPROM in a run.
struct RunEeprom {
    // Where the EEPROM the run writes back is kept: the backup it saved of what it read, or the
    // backup it writes instead. Empty when the run did not get that far.
    std::filesystem::path Backup;
    bool FromBackup = false;  // the run writes Backup instead of what it read
    bool Erased = false;      // the chip erase was begun
    bool EraseDone = false;   // and the line took the instruction whole
    // With FromBackup: where the EEPROM the board held is kept, when it held data that Backup
    // lacks (it may be another board). Also where it is kept when a store changed what the run
    // writes back (damaged serial number bytes given a new number). Empty otherwise.
    std::filesystem::path Replaced;
};

// How long each phase of a run took, on the run's clock, in milliseconds; a phase the run did
// not reach stays 0.
struct RunDurations {
    int64_t Connect = 0;  // port, programmer, programming mode, chip
    int64_t Load = 0;     // the firmware file into the image
    int64_t Fuses = 0;    // fuses and timing value, read back where asked
    int64_t EepromRead = 0;
    int64_t Erase = 0;
    int64_t EepromWrite = 0;
    int64_t FlashWrite = 0;
    int64_t Total = 0;
};

// How a run ended and what it did: everything its record and its front ends need afterwards.
struct RunReport {
    RunOutcome Outcome = RunOutcome::kSucceeded;
    int32_t Code = 0;          // the link error's code, for kProgError
    std::string Message;       // ErrorText of the code, or the other failure's message
    uint32_t SystemError = 0;  // the platform's reason that came with a link error, if any
    std::chrono::system_clock::time_point Start;
    // Made at the run's start, unique to the run: its record and its ledger events share it.
    std::string RunId;
    std::string Chip;  // empty when the run did not get as far
    // The size and SHA-256 of the firmware bytes the run loaded; none when it loaded none.
    std::optional<FileDigest> Firmware;
    std::string VersionText;  // found in the loaded image with the item's pattern
    RunEeprom Eeprom;
    RunDurations Durations;
    // The board's serial number as people read it, for an item with a serial layout: the one it
    // kept, or the one written to it. Empty when the run did not get as far.
    std::string Serial;
    bool SerialKept = false;

    bool Succeeded() const { return Outcome == RunOutcome::kSucceeded; }
};

}  // namespace ostra
