/*
 * Keeps the life of serial numbers as rows appended to an events table: a number's state is its
 * newest event other than 'kept', and a change of state adds a row instead of altering one. Public
 * methods take mutex_ and then do their work, while the private helpers rely on the caller's lock
 * and, mostly, on its transaction. Events of a series stored in 'database' are also queued in the
 * outbox, in the same transaction, until they are marked sent or refused. Run locks tell a sweep
 * which open numbers still have a living run.
 */
#include "ledger/posix/SqliteLedger.h"

#include <chrono>
#include <ctime>
#include <map>
#include <utility>

#include "ledger/posix/LedgerSchema.h"

namespace ostra::ledger {

namespace {

// Long enough for the other process's longest transaction, many times over: a run waits here
// only while another writes a few rows.
constexpr int kBusyTimeoutMs = 30000;

std::string NumberText(const std::string& counter, uint64_t number) {
    return "serial " + std::to_string(number) + " of series " + counter;
}

// The milliseconds are padded to three digits, so 7 ms ends in ".007Z" and the texts keep one
// width and sort in time order.
std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char withMillis[40];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

// An unknown name throws instead of being passed over, because skipping an event could make an
// older one look like the number's current state.
SerialEvent EventOfName(const std::string& name) {
    const std::optional<SerialEvent> event = EventFromName(name);
    if (!event) {
        throw LedgerError("the ledger holds an unknown event \"" + name + "\"");
    }
    return *event;
}

// The order is a contract: EntryFrom reads these as columns 0 to 8 and Append binds them as
// parameters 1 to 9. EventsOf adds the id behind them as column 9, and PutDeadRunsInDoubt spells
// the same order out itself. Change them together.
constexpr const char* kEntryColumns =
    "counter, number, event, run_id, port, machine, time, written, reason";

LedgerEntry EntryFrom(const SqliteStatement& row) {
    LedgerEntry entry;
    entry.Counter = row.Text(0);
    entry.Number = row.Number(1);
    entry.Event = EventOfName(row.Text(2));
    entry.RunId = row.Text(3);
    entry.Port = row.Text(4);
    entry.Machine = row.Text(5);
    entry.Time = row.Text(6);
    entry.Written = row.Int(7) != 0;
    entry.Reason = row.Text(8);
    return entry;
}

}  // namespace

// The lock folder lies beside the ledger: for "a.db" it is "a.db.runs". The schema is prepared
// before anything reads a table, and numbers left open by dead runs are put in doubt before the
// constructor returns.
SqliteLedger::SqliteLedger(const std::filesystem::path& file, std::string machine)
    : db_(file, kBusyTimeoutMs), locks_(file.string() + ".runs"), machine_(std::move(machine)) {
    PrepareLedgerSchema(db_);
    {
        // Finished before any write: an open read would pin this connection's snapshot.
        SqliteStatement identity(db_, "SELECT id FROM ledger_identity");
        // The identity becomes the first part of the uids of queued events and leases; without a
        // row it falls back to "ledger".
        identity_ = identity.Step() ? identity.Text(0) : "ledger";
    }
    // An empty run id sweeps the numbers of all runs, not of one. Runs that still hold their lock,
    // in this process or another, are left alone.
    PutDeadRunsInDoubt("", "its run ended without settling it");
    locks_.RemoveEnded();
}

std::optional<SqliteLedger::StoredSeries> SqliteLedger::LoadSeries(const std::string& counter) {
    SqliteStatement query(db_,
                          "SELECT store, first, last, high_water FROM series WHERE counter = ?");
    query.Bind(1, counter);
    if (!query.Step()) {
        return std::nullopt;
    }
    StoredSeries stored;
    stored.Series = {counter, query.Text(0), query.Number(1), query.Number(2)};
    // A null mark means that no number was handed out yet; it stays apart from a mark of 0,
    // because NextFree then starts at First.
    if (!query.IsNull(3)) {
        stored.HighWater = query.Number(3);
    }
    return stored;
}

SqliteLedger::StoredSeries SqliteLedger::SeriesInUse(const std::string& counter) {
    std::optional<StoredSeries> stored = LoadSeries(counter);
    if (!stored) {
        throw LedgerError("series " + counter + " is not in the ledger yet");
    }
    return *stored;
}

// Returns the first number above the mark that has no event of any kind. With a mark of 41 and a
// board found holding 42 it returns 43. When nothing is left it returns a number above Last,
// normally Last + 1, so a caller must compare the result with Last before using it. It reserves
// nothing itself.
uint64_t SqliteLedger::NextFree(const StoredSeries& stored) {
    uint64_t next = stored.HighWater ? *stored.HighWater + 1 : stored.Series.First;
    // Above the mark a number has events only when a board was found holding it.
    SqliteStatement known(db_, "SELECT 1 FROM events WHERE counter = ? AND number = ? LIMIT 1");
    while (next <= stored.Series.Last) {
        known.Bind(1, stored.Series.Counter).Bind(2, next);
        const bool found = known.Step();
        // Reset before the next round: SQLite refuses to bind parameters of a statement that was
        // stepped and not reset.
        known.Reset();
        if (!found) {
            break;
        }
        ++next;
    }
    return next;
}

// The number's current state. A 'kept' event only notes that a run met the number on a board, so
// it is skipped here, and a number with no other event counts as unknown. The highest id is the
// newest event, whatever the clocks wrote into time.
std::optional<LedgerEntry> SqliteLedger::Latest(const std::string& counter, uint64_t number) {
    SqliteStatement query(db_, std::string("SELECT ") + kEntryColumns +
                                   " FROM events WHERE counter = ? AND number = ? AND event != "
                                   "'kept' ORDER BY id DESC LIMIT 1");
    query.Bind(1, counter).Bind(2, number);
    if (!query.Step()) {
        return std::nullopt;
    }
    return EntryFrom(query);
}

// Writes the event and, for a series stored in 'database', its outbox row. The caller must have a
// transaction open, so that both are committed or neither is; otherwise a failure in between would
// leave an event that is never queued.
void SqliteLedger::Append(const LedgerEntry& entry) {
    SqliteStatement insert(db_, std::string("INSERT INTO events (") + kEntryColumns +
                                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, entry.Counter)
        .Bind(2, entry.Number)
        .Bind(3, EventName(entry.Event))
        .Bind(4, entry.RunId)
        .Bind(5, entry.Port)
        .Bind(6, entry.Machine)
        .Bind(7, entry.Time)
        .Bind(8, int64_t{entry.Written ? 1 : 0})
        .Bind(9, entry.Reason);
    insert.Run();
    // A found number stays in this ledger alone: its event is not queued even when the series is
    // stored in 'database'.
    if (entry.Event == SerialEvent::kFound || !KeptInDatabase(entry.Counter)) {
        return;
    }
    // last_insert_rowid() is still the row of the event inserted above, so no other insert may
    // come between the two. With the identity "ledger" and event row 57 the uid is "ledger-57".
    SqliteStatement queue(db_,
                          "INSERT INTO outbox (uid, kind, counter, number, event, run_id, port, "
                          "written) VALUES (? || '-' || last_insert_rowid(), 'event', ?, ?, ?, ?, "
                          "?, ?)");
    queue.Bind(1, identity_)
        .Bind(2, entry.Counter)
        .Bind(3, entry.Number)
        .Bind(4, EventName(entry.Event))
        .Bind(5, entry.RunId)
        .Bind(6, entry.Port)
        .Bind(7, int64_t{entry.Written ? 1 : 0});
    queue.Run();
}

// For callers from outside. Code that already holds the mutex, such as Append within Reserve, uses
// KeptInDatabase, which does not lock again.
bool SqliteLedger::InDatabase(const std::string& counter) {
    std::lock_guard lock(mutex_);
    return KeptInDatabase(counter);
}

// A series that is not in the ledger gives false, not an error.
bool SqliteLedger::KeptInDatabase(const std::string& counter) {
    SqliteStatement query(db_, "SELECT store = 'database' FROM series WHERE counter = ?");
    query.Bind(1, counter);
    return query.Step() && query.Int(0) != 0;
}

bool SqliteLedger::Moved(const std::string& counter) {
    std::lock_guard lock(mutex_);
    return MovedLocked(counter);
}

bool SqliteLedger::MovedLocked(const std::string& counter) {
    SqliteStatement query(db_, "SELECT moved FROM series WHERE counter = ?");
    query.Bind(1, counter);
    return query.Step() && query.Int(0) != 0;
}

// The two optionals mean different things: an empty result is an unknown series, while a pair with
// an empty second part is a known series that has handed out no number yet.
std::optional<std::pair<SeriesDefinition, std::optional<uint64_t>>> SqliteLedger::SeriesAndMark(
    const std::string& counter) {
    std::lock_guard lock(mutex_);
    const std::optional<StoredSeries> stored = LoadSeries(counter);
    if (!stored) {
        return std::nullopt;
    }
    return std::make_pair(stored->Series, stored->HighWater);
}

// Lists the events in the order they were entered, 'kept' ones included, each paired with its row
// id.
std::vector<std::pair<int64_t, LedgerEntry>> SqliteLedger::EventsOf(const std::string& counter) {
    std::lock_guard lock(mutex_);
    SqliteStatement query(db_, std::string("SELECT ") + kEntryColumns +
                                   ", id FROM events WHERE counter = ? ORDER BY id");
    query.Bind(1, counter);
    std::vector<std::pair<int64_t, LedgerEntry>> events;
    while (query.Step()) {
        events.emplace_back(query.Int(9), EntryFrom(query));
    }
    return events;
}

// Sets a flag and leaves the store as it is. From then on Reserve refuses the series through
// RefuseMoved, until UseSeries is called with the store 'database' and switches it over to leases.
// An unknown counter changes no row and raises no error.
void SqliteLedger::MarkMoved(const std::string& counter) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement update(db_, "UPDATE series SET moved = 1 WHERE counter = ?");
    update.Bind(1, counter).Run();
    transaction.Commit();
}

void SqliteLedger::AddLease(const Lease& lease) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    // OR IGNORE drops a lease that clashes with a stored one without an error; the stored row
    // keeps its ended flag, so a lease already given back does not come alive again.
    SqliteStatement insert(db_,
                           "INSERT OR IGNORE INTO leases (id, counter, first, last, expires) "
                           "VALUES (?, ?, ?, ?, ?)");
    insert.Bind(1, lease.Id).Bind(2, lease.Counter).Bind(3, lease.First).Bind(4, lease.Last);
    insert.Bind(5, lease.Expires).Run();
    transaction.Commit();
}

namespace {

// The expiry is compared as text, which matches time order only while stored expiries have this
// very form, UTC with whole seconds and a Z. A lease that expires in the current second is no
// longer live; ReturnExpiredLeases uses the opposite test, so the two never overlap at one moment.
constexpr const char* kLiveLeases =
    "SELECT id, first, last, expires FROM leases WHERE counter = ? AND ended = 0 AND "
    "expires > strftime('%Y-%m-%dT%H:%M:%SZ', 'now') ORDER BY first";

}  // namespace

std::vector<Lease> SqliteLedger::LiveLeases(const std::string& counter) {
    std::lock_guard lock(mutex_);
    std::vector<Lease> leases;
    SqliteStatement query(db_, kLiveLeases);
    query.Bind(1, counter);
    while (query.Step()) {
        leases.push_back({query.Int(0), counter, query.Number(1), query.Number(2), query.Text(3)});
    }
    return leases;
}

// For a lease from 100 to 149 whose highest number with an event is 119, the result is 120.
// Without events it is 100, and once 149 is used it is 150, one past the end, which callers take
// as used up.
uint64_t SqliteLedger::FirstUnused(const std::string& counter, uint64_t first, uint64_t last) {
    // A lease's numbers are reserved in order: above the highest one with an event all are free.
    SqliteStatement used(db_,
                         "SELECT max(number) FROM events WHERE counter = ? AND number BETWEEN ? "
                         "AND ?");
    used.Bind(1, counter).Bind(2, first).Bind(3, last);
    // An aggregate without GROUP BY gives exactly one row, so the result of Step needs no check;
    // max is null when no event matched.
    used.Step();
    return used.IsNull(0) ? first : used.Number(0) + 1;
}

// Both ends count: with Last 149 and 120 as the first unused number, 149 + 1 - 120 leaves 30. A
// used-up lease gives 0. Expiry and the ended flag are not looked at.
uint64_t SqliteLedger::FreeInLease(const Lease& lease) {
    std::lock_guard lock(mutex_);
    return lease.Last + 1 - FirstUnused(lease.Counter, lease.First, lease.Last);
}

// Ends the leases the given statement selects and queues one return for each, then gives their
// count. The statement must yield id, counter, first and last in that order, and the caller must
// hold a write transaction, so that no number is reserved between finding the first unused one and
// ending the lease.
size_t SqliteLedger::QueueReturns(SqliteStatement& leases) {
    SqliteStatement end(db_, "UPDATE leases SET ended = 1 WHERE id = ?");
    SqliteStatement queue(db_,
                          "INSERT OR IGNORE INTO outbox (uid, kind, counter, number, lease_id) "
                          "VALUES (? || '-lease-' || ?, 'lease', ?, ?, ?)");
    // The rows are gathered before the first update: changing the leases table while a query still
    // walks it could alter what the query returns.
    std::vector<Lease> ending;
    while (leases.Step()) {
        ending.push_back({leases.Int(0), leases.Text(1), leases.Number(2), leases.Number(3), ""});
    }
    for (const Lease& lease : ending) {
        const uint64_t firstUnused = FirstUnused(lease.Counter, lease.First, lease.Last);
        end.Bind(1, lease.Id).Run();
        end.Reset();
        // The queued number is the first one being given back; for a used-up lease it is one past
        // its end. The uid depends only on the identity and the lease id, such as
        // "ledger-lease-7", so a repeated return would carry the same uid.
        queue.Bind(1, identity_).Bind(2, lease.Id).Bind(3, lease.Counter).Bind(4, firstUnused);
        queue.Bind(5, lease.Id).Run();
        queue.Reset();
    }
    return ending.size();
}

// Takes back all leases of the series that have not ended, live and expired alike, whereas
// ReturnExpiredLeases covers all series but only leases whose time is over.
size_t SqliteLedger::ReturnLeases(const std::string& counter) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement leases(
        db_, "SELECT id, counter, first, last FROM leases WHERE counter = ? AND ended = 0");
    leases.Bind(1, counter);
    const size_t returned = QueueReturns(leases);
    transaction.Commit();
    return returned;
}

size_t SqliteLedger::ReturnExpiredLeases() {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement leases(db_,
                           "SELECT id, counter, first, last FROM leases WHERE ended = 0 AND "
                           "expires <= strftime('%Y-%m-%dT%H:%M:%SZ', 'now')");
    const size_t returned = QueueReturns(leases);
    transaction.Commit();
    return returned;
}

// Takes the lowest free number from the live leases, trying them by their first number and passing
// over those used up. It opens no transaction: Reserve commits the event, its outbox row and the
// mark together.
uint64_t SqliteLedger::ReserveFromLease(const std::string& counter, const RunIdentity& run) {
    SqliteStatement leases(db_, kLiveLeases);
    leases.Bind(1, counter);
    while (leases.Step()) {
        const uint64_t first = leases.Number(1);
        const uint64_t last = leases.Number(2);
        const uint64_t next = FirstUnused(counter, first, last);
        if (next > last) {
            continue;
        }
        Append({counter, next, SerialEvent::kReserved, run.RunId, run.Port, machine_, UtcNow(),
                false, ""});
        // Leases need not come in rising order, so the mark may only grow: with a mark of 320,
        // reserving 105 leaves it at 320. coalesce turns a missing mark into 0, since max with a
        // null would stay null.
        SqliteStatement mark(db_,
                             "UPDATE series SET high_water = max(coalesce(high_water, 0), ?) "
                             "WHERE counter = ?");
        mark.Bind(1, next).Bind(2, counter).Run();
        return next;
    }
    throw NoLeasedNumber("this station holds no free number of series " + counter +
                         " in a live lease");
}

// Notes that a run met a number which this ledger has not handed out. Being a 'kept' event it
// gives the number no state, so Latest still finds nothing if there was nothing before. Series and
// range are not checked here.
void SqliteLedger::EnterKeptElsewhere(const std::string& counter, uint64_t number,
                                      const RunIdentity& run) {
    std::lock_guard lock(mutex_);
    locks_.Hold(run.RunId);
    SqliteTransaction transaction(db_);
    Append({counter, number, SerialEvent::kKept, run.RunId, run.Port, machine_, UtcNow(), false,
            "handed out by another station"});
    transaction.Commit();
}

// Unlike a kept event this one gives the number a state, found, but Append does not queue it.
void SqliteLedger::EnterFoundInDatabase(const std::string& counter, uint64_t number,
                                        const RunIdentity& run) {
    std::lock_guard lock(mutex_);
    locks_.Hold(run.RunId);
    SqliteTransaction transaction(db_);
    Append({counter, number, SerialEvent::kFound, run.RunId, run.Port, machine_, UtcNow(), false,
            "a board holds it; the database never handed it out"});
    transaction.Commit();
}

void SqliteLedger::QueueRun(const SharedRunRecord& record) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    SqliteStatement insert(db_,
                           "INSERT OR IGNORE INTO outbox (uid, kind, run_id, port, station, "
                           "adapter, record) VALUES (?, 'run', ?, ?, ?, ?, ?)");
    // The uid comes from the run id alone, so a second record of the same run carries the same
    // uid, and OR IGNORE lets the first one stand if they clash.
    insert.Bind(1, "run-" + record.RunId).Bind(2, record.RunId).Bind(3, record.Port);
    insert.Bind(4, record.Station).Bind(5, record.AdapterSerial).Bind(6, record.RecordJson).Run();
    transaction.Commit();
}

// Lists what is still to be sent, oldest first. Reading removes nothing: an item comes back on the
// next call until MarkSent deletes it or MarkRefused sets it aside.
std::vector<OutboxItem> SqliteLedger::Outbox() {
    std::lock_guard lock(mutex_);
    std::vector<OutboxItem> items;
    SqliteStatement query(db_,
                          "SELECT seq, uid, kind, counter, number, event, run_id, port, written, "
                          "station, adapter, record, lease_id FROM outbox WHERE refused = '' "
                          "ORDER BY seq");
    while (query.Step()) {
        OutboxItem item;
        item.Seq = query.Int(0);
        const std::string kind = query.Text(2);
        item.What = kind == "run"     ? OutboxItem::Kind::kRun
                    : kind == "lease" ? OutboxItem::Kind::kLease
                                      : OutboxItem::Kind::kEvent;
        // The kinds share these fields. For a lease, Event.Counter and Event.Number carry the
        // series and the first number given back, with the lease itself in LeaseId.
        item.Event.EventId = query.Text(1);
        item.Event.Counter = query.Text(3);
        item.Event.Number = query.Number(4);
        // Only rows of this kind are queued with an event name; reading one from a run or a lease
        // could throw and block the whole list.
        if (kind == "event") {
            item.Event.Event = EventOfName(query.Text(5));
        }
        item.Event.Run = {query.Text(6), query.Text(7), machine_};
        item.Event.Written = query.Int(8) != 0;
        item.Run = {query.Text(6), query.Text(9), query.Text(7), query.Text(10), query.Text(11)};
        item.LeaseId = query.Int(12);
        items.push_back(std::move(item));
    }
    return items;
}

void SqliteLedger::MarkSent(int64_t seq) {
    std::lock_guard lock(mutex_);
    SqliteStatement remove(db_, "DELETE FROM outbox WHERE seq = ?");
    remove.Bind(1, seq).Run();
}

void SqliteLedger::MarkRefused(int64_t seq, const std::string& why) {
    std::lock_guard lock(mutex_);
    SqliteStatement update(db_, "UPDATE outbox SET refused = ? WHERE seq = ?");
    // An empty refused column means still to be sent, so an empty reason is replaced; otherwise
    // the row would stay in Outbox and be missing from Refusals.
    update.Bind(1, why.empty() ? std::string("refused") : why).Bind(2, seq).Run();
}

std::vector<std::string> SqliteLedger::Refusals() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> refusals;
    SqliteStatement query(db_, "SELECT uid, refused FROM outbox WHERE refused != '' ORDER BY seq");
    while (query.Step()) {
        refusals.push_back(query.Text(0) + ": " + query.Text(1));
    }
    return refusals;
}

// Builds a number's next event from its latest one: series, number, run and port carry over, while
// machine and time are those of this entry.
LedgerEntry SqliteLedger::EventOf(const LedgerEntry& base, SerialEvent event,
                                  const std::string& reason) {
    LedgerEntry entry = base;
    entry.Event = event;
    entry.Machine = machine_;
    entry.Time = UtcNow();
    // Set only on the step from written to in doubt, so that the entry still tells that a write
    // had been reported. A number in doubt that was merely reserved has false here.
    entry.Written = event == SerialEvent::kInDoubt && base.Event == SerialEvent::kWritten;
    entry.Reason = reason;
    return entry;
}

// Enters a new series or checks a known one against its stored definition. The store may change
// only to 'database' after MarkMoved, the start may not change, and the end may move as long as it
// does not fall below the mark.
void SqliteLedger::UseSeries(const SeriesDefinition& series) {
    std::lock_guard lock(mutex_);
    if (series.First > series.Last) {
        throw LedgerError("series " + series.Counter + " runs from " +
                          std::to_string(series.First) + " to " + std::to_string(series.Last) +
                          ": no number lies between");
    }
    SqliteTransaction transaction(db_);
    const std::optional<StoredSeries> stored = LoadSeries(series.Counter);
    if (!stored) {
        SqliteStatement insert(
            db_, "INSERT INTO series (counter, store, first, last) VALUES (?, ?, ?, ?)");
        insert.Bind(1, series.Counter).Bind(2, series.Store).Bind(3, series.First);
        insert.Bind(4, series.Last).Run();
        transaction.Commit();
        return;
    }
    const SeriesDefinition& known = stored->Series;
    // This case must come before the general check of the store below, which would refuse the
    // switch. It returns without comparing the ranges.
    if (known.Store != series.Store && series.Store == "database" && MovedLocked(series.Counter)) {
        // Moved into the shared database: from now on its numbers come from leases only.
        SqliteStatement update(db_, "UPDATE series SET store = 'database' WHERE counter = ?");
        update.Bind(1, series.Counter).Run();
        transaction.Commit();
        return;
    }
    if (known.Store != series.Store) {
        throw LedgerError("series " + series.Counter + " lives on " + known.Store +
                          " in the ledger; the catalog names " + series.Store);
    }
    if (known.First != series.First) {
        throw LedgerError("series " + series.Counter + " starts at " + std::to_string(known.First) +
                          " in the ledger; the catalog moves it to " +
                          std::to_string(series.First));
    }
    // With a mark of 320 the end may drop from 500 to 400, or to 320 itself, but not to 300.
    if (stored->HighWater && series.Last < *stored->HighWater) {
        throw LedgerError("series " + series.Counter + " has handed out numbers up to " +
                          std::to_string(*stored->HighWater) + "; the catalog lowers its end to " +
                          std::to_string(series.Last));
    }
    // If the end is the same, nothing was written, and the transaction's rollback on return loses
    // nothing.
    if (known.Last != series.Last) {
        SqliteStatement update(db_, "UPDATE series SET last = ? WHERE counter = ?");
        update.Bind(1, series.Last).Bind(2, series.Counter).Run();
        transaction.Commit();
    }
}

// The read transaction makes the three queries see one moment, so that state, last run and write
// time fit together.
std::optional<NumberStatus> SqliteLedger::Status(const std::string& counter, uint64_t number) {
    std::lock_guard lock(mutex_);
    SqliteTransaction reading(db_, SqliteTransaction::Kind::kRead);
    const std::optional<LedgerEntry> latest = Latest(counter, number);
    if (!latest) {
        return std::nullopt;
    }
    NumberStatus status;
    status.State = latest->Event;
    // The last run is looked up apart from the state, because a settled number's latest event
    // carries no run id. Kept events count here, although they do not set the state.
    SqliteStatement bound(db_,
                          "SELECT run_id FROM events WHERE counter = ? AND number = ? AND event IN "
                          "('reserved', 'written', 'kept', 'found') ORDER BY id DESC LIMIT 1");
    bound.Bind(1, counter).Bind(2, number);
    if (bound.Step()) {
        status.LastRunId = bound.Text(0);
    }
    SqliteStatement written(db_,
                            "SELECT time FROM events WHERE counter = ? AND number = ? AND "
                            "event = 'written' AND run_id = ? ORDER BY id DESC LIMIT 1");
    // Asks about the last run only: if run A wrote the number and run B later kept it, B is the
    // last run and WrittenByLastRun stays false.
    written.Bind(1, counter).Bind(2, number).Bind(3, status.LastRunId);
    if (written.Step()) {
        status.WrittenByLastRun = true;
        status.WrittenTime = written.Text(0);
    }
    return status;
}

// Notes that a run goes on with the number its board already holds. A known number gets a kept
// event; an unknown one becomes found, or is refused if the series is stored in 'database'. The
// return value tells which of the two was entered.
SerialEvent SqliteLedger::Keep(const std::string& counter, uint64_t number,
                               const RunIdentity& run) {
    std::lock_guard lock(mutex_);
    locks_.Hold(run.RunId);
    SqliteTransaction transaction(db_);
    const StoredSeries stored = SeriesInUse(counter);
    if (number < stored.Series.First || number > stored.Series.Last) {
        throw LedgerError(NumberText(counter, number) + " lies outside " +
                          std::to_string(stored.Series.First) + "…" +
                          std::to_string(stored.Series.Last));
    }
    LedgerEntry board{counter, number, SerialEvent::kKept, run.RunId, run.Port, machine_, UtcNow(),
                      false,   ""};
    const std::optional<LedgerEntry> latest = Latest(counter, number);
    if (!latest && stored.Series.Store == "database") {
        // Only the shared database knows whether another station holds it.
        throw LedgerError(NeverHandedOutText(counter, number));
    }
    // The mark does not move for a found number. NextFree steps over it when it gets there, and
    // Summaries takes it out of the issued count once the mark has passed it.
    if (!latest) {
        board.Event = SerialEvent::kFound;
        board.Reason = "a board holds it; the ledger never handed it out";
        Append(board);
        transaction.Commit();
        return SerialEvent::kFound;
    }
    // When being kept settles the number, the committed event is appended first and the kept one
    // after it. Latest skips the kept event, so the state then reads as committed.
    if (MoveResult(latest->Event, SerialMove::kKeep) == SerialEvent::kCommitted) {
        LedgerEntry settled = board;
        settled.Event = SerialEvent::kCommitted;
        settled.Reason = "read from a board by run " + run.RunId;
        Append(settled);
    }
    Append(board);
    transaction.Commit();
    return SerialEvent::kKept;
}

// Hands out the next number and enters it in one write transaction. The write lock is held from
// the start, so two processes cannot read the same mark and give out the same number.
uint64_t SqliteLedger::Reserve(const std::string& counter, const RunIdentity& run) {
    std::lock_guard lock(mutex_);
    // The lock first: a sweep that sees the reservation must find its run alive.
    locks_.Hold(run.RunId);
    SqliteTransaction transaction(db_);
    const StoredSeries stored = SeriesInUse(counter);
    // Here numbers come from leases alone; the mark and NextFree play no part in the choice,
    // because the rest of the range is not this ledger's to give.
    if (stored.Series.Store == "database") {
        const uint64_t leased = ReserveFromLease(counter, run);
        transaction.Commit();
        return leased;
    }
    RefuseMoved(counter);
    const uint64_t number = NextFree(stored);
    if (number > stored.Series.Last) {
        throw LedgerError("series " + counter + " is used up: every number from " +
                          std::to_string(stored.Series.First) + " to " +
                          std::to_string(stored.Series.Last) + " was handed out");
    }
    Append({counter, number, SerialEvent::kReserved, run.RunId, run.Port, machine_, UtcNow(), false,
            ""});
    // The mark may jump: from 41, with 42 found on a board, the next reservation is 43 and the
    // mark becomes 43. Both the event and the mark are in this transaction, so neither is stored
    // without the other.
    SqliteStatement mark(db_, "UPDATE series SET high_water = ? WHERE counter = ?");
    mark.Bind(1, number).Bind(2, counter).Run();
    transaction.Commit();
    return number;
}

// Runs inside Reserve's write transaction, so MarkMoved from another connection cannot slip in
// between this check and the reservation.
void SqliteLedger::RefuseMoved(const std::string& counter) {
    SqliteStatement query(db_, "SELECT moved FROM series WHERE counter = ?");
    query.Bind(1, counter);
    if (query.Step() && query.Int(0) != 0) {
        throw LedgerError("series " + counter +
                          " moved into the shared database: this machine's ledger hands out none "
                          "of its numbers");
    }
}

// The common path of MarkWritten, Commit, Release and MarkInDoubt. It reads the latest event,
// checks that it belongs to the given run, lets MoveResult decide whether the step is allowed, and
// appends the result. All of this is in one write transaction, so the state it judged is still the
// state when it appends.
void SqliteLedger::Move(const std::string& counter, uint64_t number, const std::string& runId,
                        SerialMove move) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    const std::optional<LedgerEntry> latest = Latest(counter, number);
    if (!latest) {
        throw LedgerError(NumberText(counter, number) + " was never handed out");
    }
    if (latest->RunId != runId) {
        throw LedgerError(NumberText(counter, number) + " belongs to run " + latest->RunId +
                          ", not to run " + runId);
    }
    const std::optional<SerialEvent> next = MoveResult(latest->Event, move);
    if (!next) {
        throw LedgerError("cannot " + MoveName(move) + " " + NumberText(counter, number) +
                          ": it is " + EventName(latest->Event));
    }
    Append(EventOf(*latest, *next, ""));
    transaction.Commit();
}

void SqliteLedger::MarkWritten(const std::string& counter, uint64_t number,
                               const std::string& runId) {
    Move(counter, number, runId, SerialMove::kMarkWritten);
}

void SqliteLedger::Commit(const std::string& counter, uint64_t number, const std::string& runId) {
    Move(counter, number, runId, SerialMove::kCommit);
}

void SqliteLedger::Release(const std::string& counter, uint64_t number, const std::string& runId) {
    Move(counter, number, runId, SerialMove::kRelease);
}

void SqliteLedger::MarkInDoubt(const std::string& counter, uint64_t number,
                               const std::string& runId) {
    Move(counter, number, runId, SerialMove::kMarkInDoubt);
}

// Puts reserved and written numbers in doubt when their run no longer holds its lock; a run id
// limits this to numbers which that run has touched. It opens its own transaction, so it must not
// be called inside another. Reserve takes the run's lock before its transaction, so a reservation
// seen here belongs to a live run unless that run ended.
void SqliteLedger::PutDeadRunsInDoubt(const std::string& runId, const std::string& reason) {
    SqliteTransaction transaction(db_);
    // The numbers whose latest event but kept leaves them with a run.
    std::string sql =
        "SELECT counter, number, event, run_id, port, machine, time, written, reason, MAX(id) "
        "FROM events WHERE event != 'kept' ";
    if (!runId.empty()) {
        // The run id selects numbers, not events. Filtering the events themselves would hide later
        // ones by other runs and make an old reservation look current.
        sql += "AND (counter, number) IN (SELECT counter, number FROM events WHERE run_id = ?) ";
    }
    sql += "GROUP BY counter, number";
    SqliteStatement open(db_, sql);
    if (!runId.empty()) {
        open.Bind(1, runId);
    }
    // Collected first and appended after the loop, because Append writes to the table this query
    // is reading.
    std::vector<LedgerEntry> orphans;
    std::map<std::string, bool> alive;  // run id → still holds its lock
    while (open.Step()) {
        LedgerEntry latest = EntryFrom(open);
        // Tested after the grouping on purpose: as a condition in the query it would drop the
        // committed event of a finished number and bring its older reservation back up.
        if (latest.Event != SerialEvent::kReserved && latest.Event != SerialEvent::kWritten) {
            continue;
        }
        // A run with many open numbers is tested once, and the answer holds for all of them in
        // this sweep.
        auto [known, isNew] = alive.try_emplace(latest.RunId, false);
        if (isNew) {
            known->second = locks_.Held(latest.RunId);
        }
        if (!known->second) {
            orphans.push_back(std::move(latest));
        }
    }
    for (const LedgerEntry& latest : orphans) {
        Append(EventOf(latest, SerialEvent::kInDoubt, reason));
    }
    transaction.Commit();
}

// Lets the run's lock go and puts its unsettled numbers in doubt. It also works for a run this
// object does not hold, as long as nobody else holds it.
void SqliteLedger::EndRun(const std::string& runId) {
    std::lock_guard lock(mutex_);
    if (!locks_.Holds(runId) && locks_.Held(runId)) {
        return;  // another ledger object's run, still under way
    }
    // Must come before the sweep: Held says true for a lock this object holds, so the run would
    // count as alive and its numbers would stay reserved or written.
    locks_.Release(runId);
    // A number the run neither committed nor released is on a board or not: nobody knows.
    PutDeadRunsInDoubt(runId, "its run ended without settling it");
}

// Closes a number in doubt by hand, as void or as committed. The reason is required, and
// MoveResult decides whether the number's state allows it.
void SqliteLedger::Settle(const std::string& counter, uint64_t number, Settlement as,
                          const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (reason.empty()) {
        throw LedgerError("a number is settled by hand only with a reason");
    }
    SqliteTransaction transaction(db_);
    const std::optional<LedgerEntry> latest = Latest(counter, number);
    if (!latest) {
        throw LedgerError(NumberText(counter, number) + " was never handed out");
    }
    const SerialMove move =
        as == Settlement::kVoid ? SerialMove::kSettleVoid : SerialMove::kSettleCommitted;
    const std::optional<SerialEvent> next = MoveResult(latest->Event, move);
    if (!next) {
        throw LedgerError(NumberText(counter, number) + " is " + EventName(latest->Event) +
                          ": only a number in doubt is settled");
    }
    LedgerEntry settled = EventOf(*latest, *next, reason);
    // EventOf copied the run and port of the latest event, but this decision is not that run's.
    // With the run id empty, Move also refuses later calls by the former run.
    settled.RunId.clear();
    settled.Port.clear();
    Append(settled);
    transaction.Commit();
}

void SqliteLedger::EnterBackup(const BackupEntry& backup) {
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    // OR REPLACE: a backup that clashes with a stored one takes its place, so the latest entry
    // wins.
    SqliteStatement insert(
        db_,
        "INSERT OR REPLACE INTO backups (sha256, counter, number, run_id) VALUES (?, ?, ?, ?)");
    insert.Bind(1, backup.Sha256).Bind(2, backup.Counter).Bind(3, backup.Number);
    insert.Bind(4, backup.RunId).Run();
    transaction.Commit();
}

std::optional<BackupEntry> SqliteLedger::FindBackup(const std::string& sha256) {
    std::lock_guard lock(mutex_);
    SqliteStatement query(db_, "SELECT counter, number, run_id FROM backups WHERE sha256 = ?");
    query.Bind(1, sha256);
    if (!query.Step()) {
        return std::nullopt;
    }
    return BackupEntry{sha256, query.Text(0), query.Number(1), query.Text(2)};
}

// Gives each series with its next free number, the count of numbers per state and the count handed
// out.
std::vector<SeriesSummary> SqliteLedger::Summaries() {
    std::lock_guard lock(mutex_);
    // One read transaction: the counts and the mark describe the same moment.
    SqliteTransaction reading(db_, SqliteTransaction::Kind::kRead);
    std::vector<SeriesSummary> summaries;
    SqliteStatement series(db_, "SELECT counter FROM series ORDER BY counter");
    while (series.Step()) {
        const StoredSeries stored = SeriesInUse(series.Text(0));
        SeriesSummary summary;
        summary.Series = stored.Series;
        summary.Next = NextFree(stored);
        // The inner query finds each number's newest event, and the outer one counts them per
        // state. The comparison yields 1 or 0, so its sum is how many numbers of that state lie at
        // or below the mark.
        SqliteStatement states(db_,
                               "SELECT event, count(*), sum(number <= ?) FROM (SELECT number, "
                               "event, MAX(id) FROM events WHERE counter = ? AND event != 'kept' "
                               "GROUP BY number) GROUP BY event");
        states.Bind(1, stored.HighWater.value_or(0)).Bind(2, stored.Series.Counter);
        // Found numbers below the mark were stepped over, not handed out. For a series from 1 with
        // a mark of 43 and 42 found, 43 - 1 + 1 - 1 gives 42 issued.
        uint64_t foundBelowMark = 0;
        while (states.Step()) {
            const SerialEvent state = EventOfName(states.Text(0));
            SetStateCount(summary, state, states.Number(1));
            if (state == SerialEvent::kFound && stored.HighWater) {
                foundBelowMark = states.Number(2);
            }
        }
        // Counted from the mark, never summed from the states: the two must agree.
        summary.Issued =
            stored.HighWater ? *stored.HighWater - stored.Series.First + 1 - foundBelowMark : 0;
        summaries.push_back(summary);
    }
    return summaries;
}

// Lists a number's events from the oldest on, kept ones included. An empty counter matches that
// number in every series, which is why the counter is bound twice: once for the test on empty and
// once for the comparison.
std::vector<LedgerEntry> SqliteLedger::History(const std::string& counter, uint64_t number) {
    std::lock_guard lock(mutex_);
    SqliteStatement query(db_, std::string("SELECT ") + kEntryColumns +
                                   " FROM events WHERE (? = '' OR counter = ?) AND number = ? "
                                   "ORDER BY id");
    query.Bind(1, counter).Bind(2, counter).Bind(3, number);
    std::vector<LedgerEntry> entries;
    while (query.Step()) {
        entries.push_back(EntryFrom(query));
    }
    return entries;
}

}  // namespace ostra::ledger
