#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ledger/LeasedLedgers.h"
#include "ledger/posix/SqliteLedger.h"

namespace ostra::ledger {

// The machine's ledger in front of the shared database. A series the catalog keeps in the
// database reserves from the leases this station holds, each reservation one transaction of the
// machine ledger under its usual lock; a new lease is claimed when they run out. Every event of a
// leased number waits in the machine ledger's outbox and is sent in order, idempotently, when
// the database answers. Other series pass to the machine ledger untouched.
// Without offlineLease a reservation must reach the database before the erase; with it, a
// station whose database does not answer goes on with numbers it already holds, never others.
class LeasedLedger final : public StationLedger {
  public:
    LeasedLedger(std::unique_ptr<SqliteLedger> local, std::string uri, std::string station,
                 bool offlineLease);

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

    void WriteRun(const SharedRunRecord& record) override;
    void QueueRun(const SharedRunRecord& record) override;
    SyncResult Sync() override;
    std::optional<std::string> Unreachable() override;
    SyncResult ReturnLeases(const std::string& counter) override;

    SqliteLedger& Local() { return *local_; }

  private:
    // The database's side; throws DatabaseError when it cannot be reached.
    SharedLedger& Database();
    // Sync, under mutex_.
    SyncResult SyncLocked();
    // Whether a failure is the database's refusal (an answer), not a lost connection.
    static bool IsRefusal(const DatabaseError& error);
    // A committed word the database refused because the number is in doubt: said as a board
    // read instead. False when refused too.
    bool SettleAsRead(const SharedEvent& committed);
    SeriesSummary FromDatabase(const SeriesSummary& local);

    std::mutex mutex_;  // one call to the database at a time
    std::unique_ptr<SqliteLedger> local_;
    std::string uri_;
    std::string station_;
    bool offlineLease_;
    std::unique_ptr<SharedLedger> database_;
};

}  // namespace ostra::ledger
