#pragma once

#include <optional>
#include <string>

#include "ledger/LeasedLedgers.h"
#include "programming/RunStore.h"

namespace ostra {

// Every run's record for the shared database too: queued in the machine ledger's outbox after
// the run, behind the events of its serial number, and sent with them.
class SharedRunRecords : public RunStore {
  public:
    explicit SharedRunRecords(ledger::StationLedger& ledger) : ledger_(ledger) {}

    std::optional<std::string> AfterRun(const RunRequest& request,
                                        const RunReport& report) override;

  private:
    ledger::StationLedger& ledger_;
};

}  // namespace ostra
