#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ledger/PgConnection.h"
#include "ledger/SerialLedger.h"
#include "ledger/SharedLedger.h"

namespace ostra::ledger {

// What a sync achieved: items sent, items the database refused (kept aside in the outbox with
// the reason), and whether it answered at all.
struct SyncResult {
    size_t Sent = 0;
    size_t Refused = 0;
    bool Answered = true;
    std::string Problem;  // why it did not answer
};

// The machine's ledger in front of the shared database, as a program uses it: the serial
// ledger, and the run records that go to the database through the same outbox.
class StationLedger : public SerialLedger {
  public:
    // The run's record: queued, then sent with everything before it when the database answers.
    virtual void WriteRun(const SharedRunRecord& record) = 0;
    // The record of a run that must not wait for the database: queued only, one transaction of
    // the machine ledger, and sent by the next Sync (or the next call that sends).
    virtual void QueueRun(const SharedRunRecord& record) = 0;
    // Sends what waits in the outbox, oldest first; stops at the first call without an answer.
    // Leases past their time limit are handed back on the way.
    virtual SyncResult Sync() = 0;
    // Whether the database answers now (and takes what waits): none, or why it does not.
    virtual std::optional<std::string> Unreachable() = 0;
    // The station ends: it hands back its leases of the series, whose numbers it never reserved
    // become void once the database has everything queued before them. What the database does
    // not take now waits in the outbox for the next sync.
    virtual SyncResult ReturnLeases(const std::string& counter) = 0;
};

// Opens the machine's ledger (as OpenMachineLedger) in front of the database at uri; station
// names this machine's events and records. offlineLease: go on from numbers already leased when
// the database does not answer. On Windows always refused (kDatabaseNeedsLinux).
std::unique_ptr<StationLedger> OpenStationLedger(const std::filesystem::path& file,
                                                 const std::string& uri, const std::string& station,
                                                 bool offlineLease);

// A local series moved into the shared database by its owner: its range, mark and every event,
// once (a second move of the same file enters nothing twice). The machine ledger then hands out
// none of its numbers. Refuses a series the database already holds numbers or leases of from
// elsewhere. Returns the number of events moved.
size_t ImportLedgerSeries(const std::filesystem::path& file, PgConnection& owner,
                          const std::string& counter);

}  // namespace ostra::ledger
