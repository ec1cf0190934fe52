/*
 * Enters a station's serial moves in the machine ledger first and then sends what its outbox holds
 * to the shared database. SyncLocked does the sending and runs with mutex_ held, which also guards
 * database_, the connection opened on first need. IsRefusal splits the failures: a refusal is an
 * answer and is recorded or thrown, while silence leaves the items queued for a later sync.
 * Reserve, Keep of an unknown number and Settle are stricter, since there the database's word can
 * stop the caller.
 */
#include "ledger/posix/LeasedLedger.h"

#include <set>
#include <utility>

namespace ostra::ledger {

LeasedLedger::LeasedLedger(std::unique_ptr<SqliteLedger> local, std::string uri,
                           std::string station, bool offlineLease)
    : local_(std::move(local)),
      uri_(std::move(uri)),
      station_(std::move(station)),
      offlineLease_(offlineLease) {}

// Callers hold mutex_. If the constructor throws, database_ stays empty, so the next call tries to
// connect again; the reset() calls elsewhere rely on the same path to replace a dead connection.
SharedLedger& LeasedLedger::Database() {
    if (!database_) {
        database_ = std::make_unique<SharedLedger>(uri_, station_);
    }
    return *database_;
}

bool LeasedLedger::IsRefusal(const DatabaseError& error) {
    // rfind with position 0 tests only the start of the text. "OS002" is thus a refusal, while
    // "08006", "57P01" and the empty state of a failed connect are not.
    const std::string& state = error.SqlState();
    // No state, a lost connection (08…), a time-out (57014) or a server going down (57P…):
    // the database gave no answer.
    return !state.empty() && state.rfind("08", 0) != 0 && state != "57014" &&
           state.rfind("57P", 0) != 0;
}

void LeasedLedger::UseSeries(const SeriesDefinition& series) {
    // The local entry comes first, so it stands even when the database does not answer below.
    local_->UseSeries(series);
    if (series.Store != "database") {
        return;
    }
    std::lock_guard lock(mutex_);
    try {
        Database().UseSeries(series);
    } catch (const DatabaseError& error) {
        // A refusal is thrown even with offlineLease_: the database has answered and does not
        // accept this definition of the series.
        if (IsRefusal(error)) {
            throw;
        }
        database_.reset();
        if (!offlineLease_) {
            throw;
        }
    }
}

std::optional<NumberStatus> LeasedLedger::Status(const std::string& counter, uint64_t number) {
    return local_->Status(counter, number);
}

SerialEvent LeasedLedger::Keep(const std::string& counter, uint64_t number,
                               const RunIdentity& run) {
    // A number this machine already has a status for, or a series kept outside the database, is
    // decided by local_. Only a number unknown here goes on to the database.
    if (!local_->InDatabase(counter) || local_->Status(counter, number)) {
        const SerialEvent entered = local_->Keep(counter, number, run);
        std::lock_guard lock(mutex_);
        SyncLocked();
        return entered;
    }
    std::lock_guard lock(mutex_);
    // Found only where the database says so, before the erase; else another station may hold it.
    try {
        const bool handedOut =
            !Database()
                 .Connection()
                 .Query("SELECT 1 FROM ostra.numbers WHERE counter = $1 AND number = $2",
                        {counter, std::to_string(number)})
                 .Empty();
        if (handedOut) {  // by another station: the board keeps it
            local_->EnterKeptElsewhere(counter, number, run);
            SyncLocked();
            return SerialEvent::kKept;
        }
        // The database is told before the local ledger, so a failure here leaves no local "found"
        // entry behind. The event id is built from run and number, such as "found-R7-1042", and is
        // therefore the same if the call is repeated.
        Database().RecordFound(counter, number, run,
                               "found-" + run.RunId + "-" + std::to_string(number));
        local_->EnterFoundInDatabase(counter, number, run);
        return SerialEvent::kFound;
    } catch (const DatabaseError& error) {
        // The query above and RecordFound are separate statements, so another station can get the
        // number between them; the server's check in RecordFound then has the last word.
        if (error.SqlState() == "OS002") {  // handed out by another station: the board keeps it
            local_->EnterKeptElsewhere(counter, number, run);
            SyncLocked();
            return SerialEvent::kKept;
        }
        // Both a lost connection and a refusal other than OS002 end at the throw below; only the
        // lost connection is dropped.
        if (!IsRefusal(error)) {
            database_.reset();
        }
    }
    throw LedgerError(NeverHandedOutText(counter, number));
}

uint64_t LeasedLedger::Reserve(const std::string& counter, const RunIdentity& run) {
    if (!local_->InDatabase(counter)) {
        return local_->Reserve(counter, run);
    }
    std::lock_guard lock(mutex_);
    uint64_t number = 0;
    // NoLeasedNumber means the leases held here are used up, and only then is the database asked
    // for a new one.
    try {
        number = local_->Reserve(counter, run);
    } catch (const NoLeasedNumber& none) {
        local_->ReturnExpiredLeases();  // their unused numbers go back before a new lease
        Lease lease;
        try {
            lease = Database().ClaimLease(counter);
        } catch (const DatabaseError& error) {
            if (!IsRefusal(error)) {
                database_.reset();
            }
            throw LedgerError(std::string(none.what()) +
                              ", and a new lease failed: " + error.what());
        }
        local_->AddLease(lease);
        // A second NoLeasedNumber is not caught here and goes to the caller.
        number = local_->Reserve(counter, run);
    }
    // Sends the new reservation behind whatever was queued before it, so one call may carry a long
    // backlog.
    const SyncResult sent = SyncLocked();
    if (!sent.Answered && !offlineLease_) {
        // The erase waits for the database's word on the number; without it the number is void.
        local_->Release(counter, number, run.RunId);
        throw LedgerError("the database did not confirm serial " + std::to_string(number) +
                          " of series " + counter + ": " + sent.Problem);
    }
    // Refused counts refusals of this whole pass, which may belong to older items, so it only
    // opens the search for this number.
    if (sent.Refused != 0) {
        for (const std::string& refusal : local_->Refusals()) {
            // Matches the wording SyncLocked gives to MarkRefused, such as "reserved serial 12
            // ...". The spaces on both sides keep 12 from matching serial 120, so the two places
            // must change together.
            if (refusal.find(" serial " + std::to_string(number) + " ") != std::string::npos) {
                // Calls local_ directly: this class's own Release would lock mutex_ a second time,
                // which a std::mutex does not allow. What it queues waits for a later sync.
                local_->Release(counter, number, run.RunId);
                throw LedgerError("the database refused serial " + std::to_string(number) + ": " +
                                  refusal);
            }
        }
    }
    return number;
}

void LeasedLedger::MarkWritten(const std::string& counter, uint64_t number,
                               const std::string& runId) {
    // As in Commit, Release, MarkInDoubt and EndRun, the local entry is made before the database
    // hears of it. SyncLocked catches DatabaseError from sending, so a database that is away does
    // not fail the move; its result is not looked at here.
    local_->MarkWritten(counter, number, runId);
    std::lock_guard lock(mutex_);
    SyncLocked();
}

void LeasedLedger::Commit(const std::string& counter, uint64_t number, const std::string& runId) {
    local_->Commit(counter, number, runId);
    std::lock_guard lock(mutex_);
    SyncLocked();
}

void LeasedLedger::Release(const std::string& counter, uint64_t number, const std::string& runId) {
    local_->Release(counter, number, runId);
    std::lock_guard lock(mutex_);
    SyncLocked();
}

void LeasedLedger::MarkInDoubt(const std::string& counter, uint64_t number,
                               const std::string& runId) {
    local_->MarkInDoubt(counter, number, runId);
    std::lock_guard lock(mutex_);
    SyncLocked();
}

void LeasedLedger::EndRun(const std::string& runId) {
    local_->EndRun(runId);
    std::lock_guard lock(mutex_);
    SyncLocked();
}

void LeasedLedger::Settle(const std::string& counter, uint64_t number, Settlement as,
                          const std::string& reason) {
    if (!local_->InDatabase(counter)) {
        local_->Settle(counter, number, as, reason);
        return;
    }
    std::lock_guard lock(mutex_);
    // Goes straight to the database with no local entry and no outbox, so the person settling the
    // number gets a refusal or a lost connection at once as an exception.
    Database().Settle(counter, number, as, reason);
}

void LeasedLedger::EnterBackup(const BackupEntry& backup) {
    local_->EnterBackup(backup);
}

std::optional<BackupEntry> LeasedLedger::FindBackup(const std::string& sha256) {
    return local_->FindBackup(sha256);
}

SeriesSummary LeasedLedger::FromDatabase(const SeriesSummary& local) {
    PgConnection& connection = Database().Connection();
    const std::string& counter = local.Series.Counter;
    // Works on a copy, so a query that throws halfway leaves the caller's local figures whole.
    SeriesSummary summary = local;
    // GROUP BY gives no row for a state without numbers, so the local counts must be cleared or
    // they would survive beside the database's.
    summary.Reserved = summary.Written = summary.Committed = 0;
    summary.InDoubt = summary.Void = summary.Found = 0;
    const PgResult states = connection.Query(
        "SELECT state, count(*) FROM ostra.numbers WHERE counter = $1 GROUP BY state", {counter});
    for (const auto& row : states.Rows) {
        // A state name EventFromName does not know is passed on as kKept instead of failing the
        // whole summary.
        SetStateCount(summary, EventFromName(*row[0]).value_or(SerialEvent::kKept),
                      std::stoull(*row[1]));
    }
    // Handed out counts from the mark (the highest number ever leased), less found numbers.
    const PgResult mark = connection.Query(
        "SELECT s.mark - s.first + 1 - (SELECT count(*) FROM ostra.events e WHERE e.counter = "
        "s.counter AND e.event = 'found' AND e.number <= s.mark), s.mark + 1 FROM ostra.series s "
        "WHERE s.counter = $1",
        {counter});
    // With first 1000, mark 1049 and two found numbers up to the mark, Issued is 1049 - 1000 + 1 -
    // 2 = 48 and Next is 1050. Without a row for the series the local values stay.
    if (!mark.Empty()) {
        summary.Issued = static_cast<uint64_t>(mark.Int(0, 0));
        summary.Next = static_cast<uint64_t>(mark.Int(0, 1));
    }
    // A lease's numbers go in order: above its highest number with an event all are leased.
    const PgResult leases = connection.Query(
        "SELECT l.station, lower(l.numbers), upper(l.numbers) - 1, "
        "upper(l.numbers) - lower(l.numbers) - (SELECT count(DISTINCT e.number) FROM "
        "ostra.events e WHERE e.counter = l.counter AND e.number <@ l.numbers), "
        "coalesce((SELECT max(e.number) + 1 FROM ostra.events e WHERE e.counter = l.counter AND "
        "e.number <@ l.numbers), lower(l.numbers)) "
        "FROM ostra.leases l WHERE l.counter = $1 AND l.ended IS NULL AND l.expires > now() "
        "ORDER BY lower(l.numbers)",
        {counter});
    // The caller's own leases were put in as a stand-by and are replaced by the live leases of all
    // stations. For numbers 1000 to 1049 with events on 1000 to 1011, the row adds 50 - 12 = 38 to
    // Leased and gives 1012 as next number; a lease without events gives its first number.
    summary.Leased = 0;
    summary.Stations.clear();
    for (size_t row = 0; row < leases.Rows.size(); ++row) {
        summary.Leased += static_cast<uint64_t>(leases.Int(row, 3));
        summary.Stations.push_back({leases.Text(row, 0), static_cast<uint64_t>(leases.Int(row, 1)),
                                    static_cast<uint64_t>(leases.Int(row, 2)),
                                    static_cast<uint64_t>(leases.Int(row, 4))});
    }
    return summary;
}

std::vector<SeriesSummary> LeasedLedger::Summaries() {
    std::vector<SeriesSummary> summaries = local_->Summaries();
    std::lock_guard lock(mutex_);
    for (SeriesSummary& summary : summaries) {
        if (summary.Series.Store != "database") {
            continue;
        }
        // Fills in this station's own leases first, as the answer to fall back on if the database
        // cannot give the full one.
        for (const Lease& lease : local_->LiveLeases(summary.Series.Counter)) {
            const uint64_t free = local_->FreeInLease(lease);
            summary.Leased += free;
            // Numbers are used in order, so the next one follows from the free count: a lease
            // ending at 1049 with 38 free goes on at 1049 + 1 - 38 = 1012.
            summary.Stations.push_back({station_, lease.First, lease.Last, lease.Last + 1 - free});
        }
        try {
            // The assignment happens only when FromDatabase returns, so after a failure, refusals
            // included, the summary keeps its local figures and the loop goes on with the next
            // series.
            summary = FromDatabase(summary);
        } catch (const DatabaseError& error) {
            if (!IsRefusal(error)) {
                database_.reset();
            }
        }
    }
    return summaries;
}

std::vector<LedgerEntry> LeasedLedger::History(const std::string& counter, uint64_t number) {
    return local_->History(counter, number);
}

void LeasedLedger::WriteRun(const SharedRunRecord& record) {
    QueueRun(record);
    std::lock_guard lock(mutex_);
    SyncLocked();
}

void LeasedLedger::QueueRun(const SharedRunRecord& record) {
    SharedRunRecord named = record;
    // The name is filled in before queuing, so the stored record is complete whenever it is sent.
    if (named.Station.empty()) {
        named.Station = station_;
    }
    local_->QueueRun(named);
}

std::optional<std::string> LeasedLedger::Unreachable() {
    std::lock_guard lock(mutex_);
    try {
        // A query of its own is needed because SyncLocked returns without touching the database
        // when the outbox is empty. None as the answer means the database was reached.
        Database().Connection().Query("SELECT 1");
    } catch (const DatabaseError& error) {
        database_.reset();
        return std::string(error.what());
    }
    const SyncResult sent = SyncLocked();
    return sent.Answered ? std::nullopt : std::optional<std::string>(sent.Problem);
}

SyncResult LeasedLedger::Sync() {
    std::lock_guard lock(mutex_);
    // Runs before the sync so that the returns it queues go out in the same pass.
    local_->ReturnExpiredLeases();
    return SyncLocked();
}

SyncResult LeasedLedger::ReturnLeases(const std::string& counter) {
    std::lock_guard lock(mutex_);
    local_->ReturnLeases(counter);
    return SyncLocked();
}

bool LeasedLedger::SettleAsRead(const SharedEvent& committed) {
    // The database put the number in doubt (its lease ended before this word came): the board
    // holds it, which settles it as committed.
    SharedEvent read = committed;
    // The read is an event of its own and needs its own id. Deriving it from the committed one,
    // "e7" to "e7-read", gives the same id at each attempt.
    read.EventId += "-read";
    read.Event = SerialEvent::kKept;
    try {
        Database().Report(read);
        return true;
    } catch (const DatabaseError& error) {
        if (!IsRefusal(error)) {
            database_.reset();  // sent again at the next sync
        }
        return false;
    }
}

SyncResult LeasedLedger::SyncLocked() {
    SyncResult result;
    const std::vector<OutboxItem> items = local_->Outbox();
    if (items.empty()) {
        return result;
    }
    for (const OutboxItem& item : items) {
        try {
            if (item.What == OutboxItem::Kind::kRun) {
                Database().WriteRun(item.Run);
            } else if (item.What == OutboxItem::Kind::kLease) {
                // For a lease item Event.Number carries the first number never reserved, not a
                // serial that something happened to.
                Database().ReturnLease(item.LeaseId, item.Event.Number);
            } else {
                Database().Report(item.Event);
            }
            // Marked only after the database has answered. If the program stops between the two,
            // the item is sent again, which the stable event ids make harmless.
            local_->MarkSent(item.Seq);
            ++result.Sent;
        } catch (const DatabaseError& error) {
            if (!IsRefusal(error)) {
                database_.reset();
                // Stops the pass, so that no later item overtakes this one; it and the rest stay
                // unmarked in the outbox.
                result.Answered = false;
                result.Problem = error.what();
                break;
            }
            // Only a committed event gets this second try; OS002 on another kind of item or event
            // is recorded as refused below.
            if (error.SqlState() == "OS002" && item.What == OutboxItem::Kind::kEvent &&
                item.Event.Event == SerialEvent::kCommitted && SettleAsRead(item.Event)) {
                local_->MarkSent(item.Seq);
                ++result.Sent;
                continue;
            }
            // Kept aside with the reason, for `database sync` to show; the rest goes on.
            const std::string what =
                item.What == OutboxItem::Kind::kRun ? "record of run " + item.Run.RunId
                : item.What == OutboxItem::Kind::kLease
                    ? "return of lease " + std::to_string(item.LeaseId)
                    : EventName(item.Event.Event) + " serial " + std::to_string(item.Event.Number);
            local_->MarkRefused(item.Seq, what + " " + error.what());
            ++result.Refused;
        }
    }
    return result;
}

}  // namespace ostra::ledger
