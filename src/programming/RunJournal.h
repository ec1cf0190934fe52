#pragma once

#include <filesystem>

#include "programming/RunRecord.h"
#include "programming/RunStore.h"

namespace ostra {

// The run log (runs.jsonl) as a run's store: it appends each run's record, and finds the
// backup of an update that stopped after the erase.
class RunJournal : public RunStore {
  public:
    explicit RunJournal(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<std::string> AfterRun(const RunRequest& request,
                                        const RunReport& report) override;
    std::optional<UnrestoredBackup> FindUnrestored(const std::string& port) const override;

    const std::filesystem::path& File() const { return file_; }

  private:
    std::filesystem::path file_;
};

// The record of a run from what was asked and what it did.
RunRecord MakeRunRecord(const RunRequest& request, const RunReport& report);

}  // namespace ostra
