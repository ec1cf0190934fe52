/*
 * Picks and opens the ledgers a programming run needs, then runs it with its stores attached.
 * Execute first gets the series' ledger through ForSeries, so a refused series throws before the
 * run starts, then adds the journal and, given a database setting, a store for the run's record.
 * The ledgers open on first use and are shared by later runs, guarded by one mutex that is not
 * held during the run itself.
 */
#include "programming/RunLedgers.h"

#include "platform/HostName.h"
#include "platform/PortList.h"
#include "programming/SerialNumbers.h"
#include "programming/SharedRunRecords.h"

namespace ostra {

namespace {

// A record that could not be queued for the database: the run says so once it has ended.
class RecordNotQueued : public RunStore {
  public:
    explicit RecordNotQueued(std::string why) : why_(std::move(why)) {}
    std::optional<std::string> AfterRun(const RunRequest& /*request*/,
                                        const RunReport& /*report*/) override {
        // The returned text is how the failure reaches the run's log; the run's own outcome is
        // left alone.
        return "run record not queued for the database: " + why_;
    }

  private:
    std::string why_;
};

}  // namespace

std::string NoDatabaseSettingText(const std::string& counter) {
    return "series " + counter + " lives in the database; this machine has no database setting";
}

RunLedgers::RunLedgers(LedgerSetup setup) : setup_(std::move(setup)) {}

RunLedgers::~RunLedgers() = default;

std::string RunLedgers::StationName() const {
    return setup_.Station.empty() ? ThisHostName() : setup_.Station;
}

std::optional<std::string> RunLedgers::DatabaseUri() {
    // Looked for again until one is found: a setting made or put right while a window is open
    // counts from its next run. The first found stays, as the ledger opened on it does.
    if (!database_ && setup_.FindDatabase) {
        database_ = setup_.FindDatabase();
    }
    return database_;
}

ledger::StationLedger& RunLedgers::Station(const std::string& uri) {
    // Call with mutex_ held. Only the first successful call uses the URI; if opening throws,
    // station_ stays null and the next call tries again.
    if (!station_) {
        station_ = setup_.OpenStation(setup_.LedgerFile, uri, StationName(), setup_.OfflineLease);
    }
    return *station_;
}

ledger::SerialLedger& RunLedgers::ForSeries(const catalog::SerialLayout& layout) {
    // The mutex is not recursive: DatabaseUri and Station rely on this lock and take none, and
    // Execute calls ForSeries before locking for itself.
    const std::lock_guard lock(mutex_);
    if (layout.InDatabase()) {
        const std::optional<std::string> uri = DatabaseUri();
        if (!uri) {
            throw std::runtime_error(NoDatabaseSettingText(layout.Counter));
        }
        return Station(*uri);
    }
    // Checked before the open, so a series of another machine never causes a local ledger to be
    // opened here.
    CheckSeriesLivesHere(layout, ThisHostName());
    if (!local_) {
        local_ = setup_.OpenLocal(setup_.LedgerFile);
    }
    return *local_;
}

ledger::StationLedger* RunLedgers::SharedSeriesLedger() {
    const std::lock_guard lock(mutex_);
    return station_.get();
}

RunReport RunLedgers::Execute(ProgrammingRun& run, RunStore& journal, const RunRequest& request,
                              RunFrontEnd& frontEnd) {
    const std::optional<catalog::SerialLayout>& layout = request.Origin.Serial;
    std::unique_ptr<RunStore> serials;
    if (layout) {
        serials = std::make_unique<SerialNumbers>(ForSeries(*layout), ThisHostName());
        run.AddStore(*serials);
    }
    run.AddStore(journal);
    // An item without a layout counts as not in the database: its record is queued only, and
    // sender is set to send it later.
    const bool inDatabase = layout && layout->InDatabase();
    std::unique_ptr<RunStore> record;
    OutboxSender* sender = nullptr;
    {
        const std::lock_guard lock(mutex_);
        try {
            if (const std::optional<std::string> uri = DatabaseUri()) {
                ledger::StationLedger& station = Station(*uri);
                record = std::make_unique<SharedRunRecords>(
                    station,
                    inDatabase ? SharedRunRecords::Sending::kAtOnce
                               : SharedRunRecords::Sending::kQueueOnly,
                    AdapterSerialNumber(request.Parameters.PortName));
                if (!inDatabase) {
                    if (!sender_) {
                        sender_ = std::make_unique<OutboxSender>(station);
                    }
                    sender = sender_.get();
                }
            }
        } catch (const std::exception& error) {
            // Trouble with the setting or the ledger costs only the database record; the run still
            // goes ahead.
            record = std::make_unique<RecordNotQueued>(error.what());
        }
    }
    if (record) {
        run.AddStore(*record);
    }
    const RunReport report = run.Execute(request, frontEnd);
    // The pointer is used without the lock, which holds because sender_, once made, is not
    // replaced while this object lives.
    if (sender != nullptr) {
        sender->Send();
    }
    return report;
}

}  // namespace ostra
