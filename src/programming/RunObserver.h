#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "programmer/Progress.h"
#include "programming/UnrestoredBackup.h"

namespace ostra {

enum class RunOutcome {
    kSucceeded,
    kProgError,     // a link error: its code's text is already in the log
    kOtherFailure,  // anything else (a fuse text that is no number, a file that cannot be read)
};

struct RunResult {
    RunOutcome Outcome = RunOutcome::kSucceeded;
    int32_t Code = 0;          // the link error's code, for kProgError
    std::string Message;       // ErrorText of the code, or the other failure's message
    uint32_t SystemError = 0;  // the platform's reason that came with a link error, if any
};

// How a programming run reports. Calls come in order on the caller's thread; nothing follows
// Finished.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void ClearLog() = 0;
    virtual void LogLine(const std::string& line) = 0;
    virtual void ChipIdentified(const std::string& name) = 0;
    // Before every block or page and at the end of each transfer; true asks the run to stop.
    virtual bool Progress(int32_t position, int32_t total, ProgressPhase phase) = 0;
    // While the run waits on the line, every 50 ms at most; true aborts the run there, so that
    // a dead line need not be waited out.
    virtual bool StopWaiting() { return false; }
    // While the run waits on the line, as often: how long the line has been silent, on the
    // line's own clock. The run's time-outs stay; this lets a dead line show itself before it
    // fails (WaitStatusText). The next progress report or log line means the wait is over.
    virtual void LineWaiting(unsigned /*silentMs*/) {}
    // The device's EEPROM is kept here (the backup the run saved, or the one it writes instead);
    // the chip erase follows.
    virtual void BackupSaved(const std::filesystem::path& /*path*/) {}
    // The EEPROM read all blank, and the run log names a backup of this port that an update
    // which stopped after the erase left unrestored: the board may be that one. True writes that
    // backup as its EEPROM, as RunParameters::EepromFrom does; false goes on with what was read.
    // Only the user can tell which board this is.
    virtual bool UseUnrestoredBackup(const UnrestoredBackup& /*backup*/) { return false; }
    virtual void Finished(const RunResult& result) = 0;
};

}  // namespace ostra
