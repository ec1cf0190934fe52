#pragma once

#include <memory>
#include <string>

#include "killable/KillPoint.h"
#include "ledger/LeasedLedgers.h"
#include "ledger/SerialLedger.h"
#include "platform/SerialPort.h"
#include "programming/RunStore.h"

namespace ostra::test {

// Ports whose bytes to the programmer are counted, and where the chip erase instruction is
// seen going out.
class KillingPortOpener : public PortOpener {
  public:
    KillingPortOpener(PortOpener& inner, const KillPoint& point, SentTally& tally)
        : inner_(inner), point_(point), tally_(tally) {}
    OpenResult Open(const std::string& name) override;

  private:
    PortOpener& inner_;
    const KillPoint& point_;
    SentTally& tally_;
};

// The ledger with the kill point around its steps: reservation, backup entered, written,
// commit; the machine's alone, or in front of the shared database.
std::unique_ptr<ledger::SerialLedger> KillingLedger(std::unique_ptr<ledger::SerialLedger> inner,
                                                    const KillPoint& point);
std::unique_ptr<ledger::StationLedger> KillingLedger(std::unique_ptr<ledger::StationLedger> inner,
                                                     const KillPoint& point);

// The run record's store with the kill point around the record.
std::unique_ptr<RunStore> KillingRecord(std::unique_ptr<RunStore> inner, const KillPoint& point);

}  // namespace ostra::test
