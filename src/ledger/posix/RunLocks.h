#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace ostra::ledger {

// One lock file per run in a folder beside the ledger, locked with flock for as long as the run
// holds numbers: the system drops the lock when the process dies, however it dies. flock locks
// belong to the open file, so two runs of one process, or two ledger objects, exclude each
// other too. Not thread-safe: the ledger serialises its calls.
class RunLocks {
  public:
    // The folder is made when missing, with the access of the folder it lies in.
    explicit RunLocks(std::filesystem::path folder);
    ~RunLocks();
    RunLocks(const RunLocks&) = delete;
    RunLocks& operator=(const RunLocks&) = delete;

    // Takes the run's lock, if this object does not hold it yet. Throws LedgerError when it
    // cannot, or when another process holds it (a run id used twice).
    void Hold(const std::string& runId);
    bool Holds(const std::string& runId) const { return held_.contains(runId); }
    // Lets the run's lock go and removes its file.
    void Release(const std::string& runId);
    // Whether the run still holds its lock, here or in any process.
    bool Held(const std::string& runId) const;
    // Removes the lock files that no run holds any more (their runs died).
    void RemoveEnded();

  private:
    std::filesystem::path FileOf(const std::string& runId) const;

    std::filesystem::path folder_;
    std::map<std::string, int> held_;  // run id → the locked file's descriptor
};

}  // namespace ostra::ledger
