#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/SerialPort.h"
#include "programming/ChipConnection.h"
#include "programming/RunRecord.h"

namespace ostra {

// An EEPROM backup put back onto a chip (RestoreEepromBackup), with a record of it appended to
// the run log before it returns or throws: later runs learn from it that the backup is back on
// a board.
class RecordedRestore {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    RecordedRestore(PortOpener& ports, std::filesystem::path recordFile, std::string program,
                    WallClock clock = &std::chrono::system_clock::now);

    // Returns the chip's name and throws as RestoreEepromBackup does. A record that cannot be
    // written is told to recordNotWritten as "run record not written: …"; it never changes the
    // restore's outcome.
    std::string Execute(const std::string& portName, const std::string& backupFile,
                        const ChipJobReport& report,
                        const std::function<void(const std::string&)>& recordNotWritten);

    // The record of the latest restore.
    const RunRecord& Record() const { return record_; }

  private:
    void Write(std::chrono::system_clock::time_point start,
               const std::function<void(const std::string&)>& recordNotWritten);

    PortOpener& ports_;
    std::filesystem::path recordFile_;
    std::string program_;
    WallClock clock_;
    RunRecord record_;
};

}  // namespace ostra
