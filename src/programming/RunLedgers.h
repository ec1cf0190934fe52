#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "catalog/SerialLayout.h"
#include "ledger/LeasedLedgers.h"
#include "ledger/SerialLedger.h"
#include "programming/OutboxSender.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunStore.h"

namespace ostra {

// Opens the machine ledger in front of the shared database (ledger::OpenStationLedger's
// arguments).
using StationLedgerOpener = std::function<std::unique_ptr<ledger::StationLedger>(
    const std::filesystem::path& file, const std::string& uri, const std::string& station,
    bool offlineLease)>;

// How this machine keeps what runs leave beyond the run log, as a front end finds it.
struct LedgerSetup {
    // The machine ledger's file.
    std::filesystem::path LedgerFile;
    // The shared database's URI, looked for when first needed: none when the machine has no
    // database setting. May throw (std::runtime_error) when the setting cannot be read.
    std::function<std::optional<std::string>()> FindDatabase;
    // This station's name in the database; empty: the host name.
    std::string Station;
    // When the database does not answer, go on from the numbers already leased to this station.
    bool OfflineLease = false;
    // Opens the machine ledger for a series kept on this machine.
    std::function<std::unique_ptr<ledger::SerialLedger>(const std::filesystem::path&)> OpenLocal =
        &ledger::OpenMachineLedger;
    // Opens the machine ledger in front of the database.
    StationLedgerOpener OpenStation = &ledger::OpenStationLedger;
};

// What a series in the shared database meets on a machine that names none.
std::string NoDatabaseSettingText(const std::string& counter);

// The ledgers of a front end's runs (ostra-cli's commands, the window), opened when first needed
// and kept as long as the front end: the machine's serial ledger for a series kept here, the
// machine ledger in front of the shared database for a series kept there, and on a machine with
// a database setting the outbox that takes every run's record to the database. Runs side by
// side may share one.
class RunLedgers {
  public:
    explicit RunLedgers(LedgerSetup setup);
    // Waits for a send of records under way (OutboxSender).
    ~RunLedgers();
    RunLedgers(const RunLedgers&) = delete;
    RunLedgers& operator=(const RunLedgers&) = delete;

    // The ledger of the layout's series, before any port opens. Throws std::runtime_error to
    // refuse the run: a series in the database on a machine without a setting
    // (NoDatabaseSettingText), a series of another machine ("series S lives on HOST"), a ledger
    // that cannot be opened.
    ledger::SerialLedger& ForSeries(const catalog::SerialLayout& layout);
    // The machine ledger in front of the database, once a series in the database opened it;
    // null before.
    ledger::StationLedger* SharedSeriesLedger();

    // One run with the stores that outlive it, in this order: the serial numbers of an item with
    // a layout (request.Origin.Serial), the journal (the run log), and where the machine has a
    // database setting the run's record for the database, with the USB serial number of the
    // port's adapter where it has one. A run of a series in the database sends its record with
    // its events; any other only queues it, and once the run has ended it goes on a thread of
    // its own. A record that cannot be queued is one more log line.
    RunReport Execute(ProgrammingRun& run, RunStore& journal, const RunRequest& request,
                      RunFrontEnd& frontEnd);

  private:
    // The database's URI: none without a setting; throws when it cannot be read.
    std::optional<std::string> DatabaseUri();
    // The machine ledger in front of the database; throws when it cannot be opened.
    ledger::StationLedger& Station(const std::string& uri);
    std::string StationName() const;

    LedgerSetup setup_;
    std::mutex mutex_;
    std::optional<std::string> database_;  // the URI, once found
    std::unique_ptr<ledger::SerialLedger> local_;
    std::unique_ptr<ledger::StationLedger> station_;
    std::unique_ptr<OutboxSender> sender_;  // after station_: it goes first
};

}  // namespace ostra
