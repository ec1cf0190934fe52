#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "programming/ProgrammingRun.h"
#include "programming/RunRecord.h"

namespace ostra {

// What the run log says of a run beyond its parameters.
struct RunOrigin {
    std::string Program;  // "ostra" or "ostra-cli"
    std::optional<int> Item;
    std::string ItemName;
    std::string VersionText;  // the version text found in the firmware file
};

// A programming run that appends its record to the run log before it reports its end. A record
// that cannot be written is reported as one more log line; it never fails the run.
class RecordedRun {
  public:
    RecordedRun(PortOpener& ports, std::filesystem::path backupFolder,
                std::filesystem::path recordFile,
                ProgrammingRun::WallClock clock = &std::chrono::system_clock::now);

    RunResult Execute(const RunParameters& parameters, const RunOrigin& origin,
                      RunObserver& observer);

    // The record of the latest run.
    const RunRecord& Record() const { return record_; }

  private:
    PortOpener& ports_;
    std::filesystem::path backupFolder_;
    std::filesystem::path recordFile_;
    ProgrammingRun::WallClock clock_;
    RunRecord record_;
};

}  // namespace ostra
