#include "ledger/LeasedLedgers.h"
#include "ledger/PgConnection.h"
#include "ledger/SerialLedger.h"

namespace ostra::ledger {

// SQLite and the run locks are the Linux programs' for now.
std::unique_ptr<SerialLedger> OpenMachineLedger(const std::filesystem::path& /*file*/) {
    throw LedgerError("serial numbers need the Linux programs for now");
}

// Debian builds no libpq for Windows: leases live only in the Linux programs' ledger.
std::unique_ptr<StationLedger> OpenStationLedger(const std::filesystem::path& /*file*/,
                                                 const std::string& /*uri*/,
                                                 const std::string& /*station*/,
                                                 bool /*offlineLease*/) {
    throw LedgerError(kDatabaseNeedsLinux);
}

size_t ImportLedgerSeries(const std::filesystem::path& /*file*/, PgConnection& /*owner*/,
                          const std::string& /*counter*/) {
    throw LedgerError(kDatabaseNeedsLinux);
}

}  // namespace ostra::ledger
