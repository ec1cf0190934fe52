#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "ledger/SerialLedger.h"
#include "ledger/SerialMoves.h"
#include "ledger/posix/RunLocks.h"
#include "ledger/posix/SqliteDatabase.h"

namespace ostra::ledger {

// The ledger in an SQLite file; its runs' locks in the folder "<file>.runs" beside it. One
// object may serve several threads: its calls take turns.
class SqliteLedger final : public SerialLedger {
  public:
    // The file must exist; it is set up when new, and numbers of runs that died are put in
    // doubt.
    SqliteLedger(const std::filesystem::path& file, std::string machine);

    void UseSeries(const SeriesDefinition& series) override;
    std::optional<NumberStatus> Status(const std::string& counter, uint64_t number) override;
    SerialEvent Keep(const std::string& counter, uint64_t number, const RunIdentity& run) override;
    uint64_t Reserve(const std::string& counter, const RunIdentity& run) override;
    void MarkWritten(const std::string& counter, uint64_t number,
                     const std::string& runId) override;
    void Commit(const std::string& counter, uint64_t number, const std::string& runId) override;
    void Release(const std::string& counter, uint64_t number, const std::string& runId) override;
    void MarkInDoubt(const std::string& counter, uint64_t number,
                     const std::string& runId) override;
    void EndRun(const std::string& runId) override;
    void Settle(const std::string& counter, uint64_t number, Settlement as,
                const std::string& reason) override;
    void EnterBackup(const BackupEntry& backup) override;
    std::optional<BackupEntry> FindBackup(const std::string& sha256) override;
    std::vector<SeriesSummary> Summaries() override;
    std::vector<LedgerEntry> History(const std::string& counter, uint64_t number) override;

  private:
    struct StoredSeries {
        SeriesDefinition Series;
        std::optional<uint64_t> HighWater;
    };
    std::optional<StoredSeries> LoadSeries(const std::string& counter);
    StoredSeries SeriesInUse(const std::string& counter);
    // The number after the high-water mark that no board was found holding.
    uint64_t NextFree(const StoredSeries& stored);
    // The number's latest event but kept: its state, and the run that entered it.
    std::optional<LedgerEntry> Latest(const std::string& counter, uint64_t number);
    void Append(const LedgerEntry& entry);
    LedgerEntry EventOf(const LedgerEntry& base, SerialEvent event, const std::string& reason);
    // A run's own move on its number.
    void Move(const std::string& counter, uint64_t number, const std::string& runId,
              SerialMove move);
    // Puts in doubt the reserved or written numbers of runs that no longer hold their lock
    // (only those of runId when not empty).
    void PutDeadRunsInDoubt(const std::string& runId, const std::string& reason);

    std::mutex mutex_;
    SqliteDatabase db_;
    RunLocks locks_;
    std::string machine_;
};

}  // namespace ostra::ledger
