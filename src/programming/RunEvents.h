#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "programmer/Progress.h"
#include "programming/RunReport.h"
#include "programming/UnrestoredBackup.h"

namespace ostra {

// What a run tells while it goes, in order, on the run's thread. Nothing follows RunFinished.
namespace run_event {
struct LogLine {
    std::string Text;  // one step, exactly as the log shows it
};
struct ChipFound {
    std::string Name;
};
// Before every block or page and at the end of each transfer.
struct Progress {
    int32_t Position;
    int32_t Total;
    ProgressPhase Phase;
};
// While the run waits on the line, every 50 ms at most: how long the line has been silent, on
// the line's own clock. The run's time-outs stay; this lets a dead line show itself before it
// fails. The next progress report or log line means the wait is over.
struct LineWaiting {
    unsigned SilentMs;
};
// The device's EEPROM is kept here (the backup the run saved, or the one it writes instead);
// the chip erase follows.
struct BackupSaved {
    std::filesystem::path Backup;
};
struct Finished {
    const RunReport& Report;
};
}  // namespace run_event

using RunEvent = std::variant<run_event::LogLine, run_event::ChipFound, run_event::Progress,
                              run_event::LineWaiting, run_event::BackupSaved, run_event::Finished>;

// Questions only a person can answer, asked between the agreed EEPROM read and the erase.
namespace run_question {
// The EEPROM read all blank, and the run log names a backup of this port that an update which
// stopped after the erase left unrestored: the board may be that one. Yes writes that backup
// as its EEPROM; no goes on with what was read.
struct PutBackUnrestored {
    UnrestoredBackup Backup;
};
// The EEPROM holds bytes at the item's serial layout that are neither blank nor a valid number.
// Yes gives the board the series' next number (the old bytes stay in a backup); no stops the
// run before the erase. Asked only where one person at one port can tell; never a default.
struct ReplaceDamagedSerial {
    std::string Series;
    uint32_t Address = 0;
};
}  // namespace run_question

using RunQuestion =
    std::variant<run_question::PutBackUnrestored, run_question::ReplaceDamagedSerial>;

// A front end of the run: a window, a terminal, a JSON stream, a station's port.
class RunFrontEnd {
  public:
    virtual ~RunFrontEnd() = default;
    virtual void Hear(const RunEvent& event) = 0;
    // Asked after every progress report and while the run waits on the line. True stops the
    // run at the next running report of a transfer ("Aborted.") or ends the wait; the closing
    // report of a transfer and the steps between transfers go on.
    virtual bool StopRequested() { return false; }
    // True answers yes. Where nobody can tell (production, several boards, JSON), the answer is
    // no, and the front end may say what it would have asked.
    virtual bool Decide(const RunQuestion& /*question*/) { return false; }
};

}  // namespace ostra
