#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ledger/LeasedLedgers.h"
#include "programming/RunStore.h"

namespace ostra {

// Every run's record for the shared database too: queued in the machine ledger's outbox after
// the run, behind the events of its serial number. A run of a series kept in the database sends
// it at once, as it sends those events; any other run only queues it, so that it never waits
// for the database, and the record goes with the next send. adapterSerial: the USB serial
// number of the run's adapter, empty where its port has none.
class SharedRunRecords : public RunStore {
  public:
    enum class Sending { kAtOnce, kQueueOnly };

    SharedRunRecords(ledger::StationLedger& ledger, Sending sending, std::string adapterSerial)
        : ledger_(ledger), sending_(sending), adapterSerial_(std::move(adapterSerial)) {}

    std::optional<std::string> AfterRun(const RunRequest& request,
                                        const RunReport& report) override;

  private:
    ledger::StationLedger& ledger_;
    Sending sending_;
    std::string adapterSerial_;
};

}  // namespace ostra
