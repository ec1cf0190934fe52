#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ledger/SerialLedger.h"
#include "ledger/SerialMoves.h"
#include "ledger/SharedLedger.h"
#include "ledger/posix/RunLocks.h"
#include "ledger/posix/SqliteDatabase.h"

namespace ostra::ledger {

// What the shared database has not heard yet, in the order it happened: an event of a number of
// a database series, a found number, a run's record, or a lease handed back. Uid is stable:
// sent twice, entered once.
struct OutboxItem {
    enum class Kind { kEvent, kFound, kRun, kLease };
    int64_t Seq = 0;
    Kind What = Kind::kEvent;
    SharedEvent Event;    // kEvent, kFound (Event.EventId is the uid); kLease: Counter, and
                          // Number, the first number the lease never gave
    SharedRunRecord Run;  // kRun
    int64_t LeaseId = 0;  // kLease
};

// A database series' lease has no free number left, or there is none.
class NoLeasedNumber : public LedgerError {
  public:
    using LedgerError::LedgerError;
};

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

    // A series kept in the shared database (Store "database"): its numbers come from leases
    // this station holds, Reserve takes the lowest free one of a live lease (else throws
    // NoLeasedNumber), and every event of its numbers waits in the outbox until sent.
    bool InDatabase(const std::string& counter);
    void AddLease(const Lease& lease);
    // The live leases of the series (not ended, not past their time limit), lowest first.
    std::vector<Lease> LiveLeases(const std::string& counter);
    // The lease's numbers not reserved yet.
    uint64_t FreeInLease(const Lease& lease);
    // The station hands back its leases of the series, live or past their time: none gives a
    // number from now on, and each waits in the outbox behind everything queued before it.
    // Returns how many.
    size_t ReturnLeases(const std::string& counter);
    // The same for every lease past its time limit that was not handed back yet.
    size_t ReturnExpiredLeases();
    // A number of a database series the database says was handed out elsewhere, read from a
    // board: kept, sent on. One the database entered as found: found here too, not sent again.
    void EnterKeptElsewhere(const std::string& counter, uint64_t number, const RunIdentity& run);
    void EnterFoundInDatabase(const std::string& counter, uint64_t number, const RunIdentity& run);

    // A run's record, sent when the database answers.
    void QueueRun(const SharedRunRecord& record);
    std::vector<OutboxItem> Outbox();  // not sent and not refused, oldest first
    void MarkSent(int64_t seq);
    void MarkRefused(int64_t seq, const std::string& why);
    // What the database refused, for the user: "uid: why".
    std::vector<std::string> Refusals();

    // For a move into the shared database: the series as kept here, its events with their ids
    // (oldest first), and this file's own id.
    std::optional<std::pair<SeriesDefinition, std::optional<uint64_t>>> SeriesAndMark(
        const std::string& counter);
    std::vector<std::pair<int64_t, LedgerEntry>> EventsOf(const std::string& counter);
    const std::string& Identity() const { return identity_; }

    // The series went into the shared database: this ledger hands none of its numbers out.
    void MarkMoved(const std::string& counter);
    bool Moved(const std::string& counter);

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
    // Enters the event; one of a database series' numbers goes into the outbox too (but a found
    // one, which the database enters before the erase).
    void Append(const LedgerEntry& entry);
    uint64_t ReserveFromLease(const std::string& counter, const RunIdentity& run);
    // The first number of the lease without an event here: reservations go in order.
    uint64_t FirstUnused(const std::string& counter, uint64_t first, uint64_t last);
    // Ends the leases the query selects (id, counter, first, last) and queues their return.
    size_t QueueReturns(SqliteStatement& leases);
    void RefuseMoved(const std::string& counter);
    bool KeptInDatabase(const std::string& counter);
    bool MovedLocked(const std::string& counter);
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
    std::string identity_;  // this ledger file's own, in every outbox uid
};

// Opens an existing ledger file, checked as the machine's ledger is, to move a series out of it.
std::unique_ptr<SqliteLedger> OpenLedgerForImport(const std::filesystem::path& file);

}  // namespace ostra::ledger
