#pragma once

#include <cstdint>
#include <string>

#include "ledger/PgConnection.h"
#include "ledger/SerialLedger.h"

namespace ostra::ledger {

// A block of numbers a station holds for a while: only it reserves from them.
struct Lease {
    int64_t Id = 0;
    std::string Counter;
    uint64_t First = 0, Last = 0;  // both inside the lease
    std::string Expires;           // UTC, "2026-12-18T21:10:44Z"
};

// An event a station enters on a number: at once, or later from its machine ledger. The id is
// the sender's, unique: an event sent twice is entered once.
struct SharedEvent {
    std::string EventId;
    std::string Counter;
    uint64_t Number = 0;
    SerialEvent Event = SerialEvent::kReserved;
    RunIdentity Run;
    bool Written = false;  // with kInDoubt: whether its layout's block had verified
};

// A run's record as the shared database keeps it: the record's line of JSON (as the run log
// holds it, with its run_id) and where it ran.
struct SharedRunRecord {
    std::string RunId;
    std::string Station;  // --station NAME, by default the host name
    std::string Port;
    std::string AdapterSerial;  // the adapter's USB serial number, where the port has one
    std::string RecordJson;
};

// A station's (or a quality engineer's) side of the shared ledger. It writes only through the
// schema's functions, which check on the server that the number is the caller's (its login's
// live lease, or its run's) and that the move is allowed; the caller is the database login, so
// each station logs in as a user of its own. Every call is one statement, one transaction.
// Throws DatabaseError: the server's refusal (SqlState() "OS001": not the caller's number,
// "OS002": a move the ledger does not allow, "OS003": a found number refused, "OS005": no free
// number left in the caller's leases), or a database that cannot be reached.
// A found number the shared database could not enter: the run stops before the erase.
std::string NeverHandedOutText(const std::string& counter, uint64_t number);

class SharedLedger {
  public:
    // Connects and refuses a schema other than the one this program knows.
    SharedLedger(const std::string& uri, std::string station);

    // Enters the series at its first use; refuses a moved first number or a last number below
    // the highest one leased.
    void UseSeries(const SeriesDefinition& series);

    // A new lease of the series' next numbers (its size and time limit are the series').
    Lease ClaimLease(const std::string& counter);
    // Hands a lease back, this station having reserved none of its numbers from firstUnused
    // on: they become void, even after its time limit put them in doubt. Safe to repeat.
    void ReturnLease(int64_t leaseId, uint64_t firstUnused);

    // The next free number of this login's live leases, reserved for the run. eventId makes a
    // call whose answer was lost safe to repeat: it answers the same number.
    uint64_t Reserve(const std::string& counter, const RunIdentity& run,
                     const std::string& eventId);
    // Written, committed, void, in_doubt or kept, as the machine ledger entered it.
    void Report(const SharedEvent& event);
    // A valid number read from a board, never handed out and in no live lease: found.
    void RecordFound(const std::string& counter, uint64_t number, const RunIdentity& run,
                     const std::string& eventId);
    // An in_doubt number settled by hand (the quality role).
    void Settle(const std::string& counter, uint64_t number, Settlement as,
                const std::string& reason);

    // Enters a run's record once, however often it is sent.
    void WriteRun(const SharedRunRecord& record);

    PgConnection& Connection() { return connection_; }
    const std::string& Station() const { return station_; }

  private:
    PgConnection connection_;
    std::string station_;
};

}  // namespace ostra::ledger
