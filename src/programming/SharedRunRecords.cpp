/*
 * Turns a finished run into one record and hands it, with its formatted text, to the ledger for
 * sending or queueing.
 */
#include "programming/SharedRunRecords.h"

#include "programming/RunJournal.h"
#include "programming/RunRecord.h"

namespace ostra {

std::optional<std::string> SharedRunRecords::AfterRun(const RunRequest& request,
                                                      const RunReport& report) {
    const RunRecord record = MakeRunRecord(request, report);
    // The adapter's serial number is fixed at construction, so one object suits runs on one
    // adapter.
    const ledger::SharedRunRecord shared{record.RunId, record.Station, record.Port, adapterSerial_,
                                         FormatRunRecord(record)};
    try {
        if (sending_ == Sending::kAtOnce) {
            ledger_.WriteRun(shared);
        } else {
            ledger_.QueueRun(shared);
        }
    } catch (const std::exception& error) {
        // An exception from either ledger call ends here as text.
        return std::string("run record not queued for the database: ") + error.what();
    }
    return std::nullopt;
}

}  // namespace ostra
