#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ledger/LeasedLedgers.h"
#include "programming/RunStore.h"

namespace ostra {

// Every run's record for the shared database too: queued in the machine ledger's outbox after
// the run, behind the events of its serial number, and sent with them. adapterSerial: the USB
// serial number of the run's adapter, empty where its port has none.
class SharedRunRecords : public RunStore {
  public:
    SharedRunRecords(ledger::StationLedger& ledger, std::string adapterSerial)
        : ledger_(ledger), adapterSerial_(std::move(adapterSerial)) {}

    std::optional<std::string> AfterRun(const RunRequest& request,
                                        const RunReport& report) override;

  private:
    ledger::StationLedger& ledger_;
    std::string adapterSerial_;
};

}  // namespace ostra
