#include "ledger/SerialLedger.h"

namespace ostra::ledger {

// SQLite and the run locks are the Linux programs' for now.
std::unique_ptr<SerialLedger> OpenMachineLedger(const std::filesystem::path& /*file*/) {
    throw LedgerError("serial numbers need the Linux programs for now");
}

}  // namespace ostra::ledger
