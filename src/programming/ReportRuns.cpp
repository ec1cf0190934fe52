/*
 * Gathers run records for reports and picks out those of one board or one image. The base class
 * filters whatever Runs() delivers; the local source reads the run log and, for plain serial
 * numbers, adds runs that only the ledger knows. RunFromLedger turns the events of such a run into
 * a record, so both kinds pass through the same final filter.
 */
#include "programming/ReportRuns.h"

#include <charconv>
#include <map>
#include <set>

#include "platform/HostName.h"
#include "programming/RunLogReader.h"
#include "programming/RunReports.h"

namespace ostra {

std::vector<RunRecord> ReportRuns::RunsOfSerial(const std::string& serial) {
    // The qualifier is needed: inside the class the bare name would find this method instead of
    // the free function.
    return ostra::RunsOfSerial(Runs(), serial);
}

std::vector<RunRecord> ReportRuns::RunsOfImage(const std::string& sha256) {
    return ostra::RunsOfImage(Runs(), sha256);
}

std::vector<RunRecord> LocalReportRuns::Runs() {
    RunLogReader reader(runLog_);
    const std::string host = ThisHostName();
    std::vector<RunRecord> runs;
    while (std::optional<StoredRunRecord> stored = reader.Next()) {
        if (stored->Record.Station.empty()) {
            stored->Record.Station = host;
        }
        runs.push_back(std::move(stored->Record));
    }
    // Taken after the loop, because the count covers only what the reader has gone through so far.
    skipped_ = reader.Skipped();
    return runs;
}

std::vector<RunRecord> LocalReportRuns::RunsOfSerial(const std::string& serial) {
    std::vector<RunRecord> runs = Runs();
    uint64_t number = 0;
    // The whole text must be a number that fits: "0042" is looked up as 42, while "42A" stops at
    // the A and is answered from the log alone.
    const auto [end, error] = std::from_chars(serial.data(), serial.data() + serial.size(), number);
    // The ledger counts MAC addresses below their prefix: only plain numbers are looked up.
    if (ledger_ == nullptr || serial.empty() || error != std::errc() ||
        end != serial.data() + serial.size()) {
        return ostra::RunsOfSerial(runs, serial);
    }
    // A run already in the log keeps its fuller record; its ledger events are passed over below.
    std::set<std::string> recorded;
    for (const RunRecord& run : runs) {
        if (!run.RunId.empty()) {
            recorded.insert(run.RunId);
        }
    }
    // One run can leave several events, so they are grouped by run id, keeping their order within
    // each group. Events without an id cannot be matched to a run and are left out.
    std::map<std::string, std::vector<ledger::LedgerEntry>> unrecorded;
    for (ledger::LedgerEntry& entry : ledger_->History("", number)) {
        if (!entry.RunId.empty() && recorded.count(entry.RunId) == 0) {
            unrecorded[entry.RunId].push_back(std::move(entry));
        }
    }
    for (const auto& [runId, events] : unrecorded) {
        runs.push_back(RunFromLedger(events, serial));
    }
    return ostra::RunsOfSerial(runs, serial);
}

RunRecord RunFromLedger(const std::vector<ledger::LedgerEntry>& events, const std::string& serial) {
    RunRecord run;
    if (events.empty()) {
        return run;
    }
    const ledger::LedgerEntry& first = events.front();
    run.Start = first.Time;
    run.RunId = first.RunId;
    run.Port = first.Port;
    run.Station = first.Machine;
    run.Series = first.Counter;
    run.Serial = serial;
    run.Outcome = "unknown";
    // Later events override earlier ones: committed and then void ends as "failure". A kept event
    // only sets its flag and leaves the outcome alone.
    for (const ledger::LedgerEntry& event : events) {
        switch (event.Event) {
            case ledger::SerialEvent::kCommitted:
                run.Outcome = "ok";
                break;
            case ledger::SerialEvent::kVoid:
            case ledger::SerialEvent::kInDoubt:
                run.Outcome = "failure";
                break;
            case ledger::SerialEvent::kKept:
                run.SerialKept = true;
                break;
            default:
                break;
        }
    }
    run.Message =
        "known from the serial ledger only (" + ledger::EventName(events.back().Event) + ")";
    return run;
}

}  // namespace ostra
