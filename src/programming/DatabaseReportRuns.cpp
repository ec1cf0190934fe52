/*
 * Turns rows of the shared database back into run records, with the station column put over
 * whatever station the record text gives. The SQL mostly narrows the rows, and the match on a
 * serial is finished in C++ on the parsed records. For a serial that is a plain number, runs known
 * only by their events are rebuilt and added before that match. The queries share one connection,
 * whose schema is checked at construction.
 */
#include "programming/DatabaseReportRuns.h"

#include <charconv>
#include <map>

#include "ledger/DatabaseSchema.h"
#include "programming/RunReports.h"

namespace ostra {

namespace {

// Read relies on this column order: station is 0, the record's text is 1. Callers append their
// WHERE, ORDER BY and LIMIT to it.
constexpr const char* kRecords = "SELECT station, record::text FROM ostra.runs";
// Newest first; a record sent later of a run that started earlier stays in its place.
constexpr const char* kNewestFirst = " ORDER BY start DESC NULLS LAST, received DESC";

// The number as the ledger counts it: plain decimal numbers only (not MAC addresses).
std::optional<uint64_t> LedgerNumber(const std::string& serial) {
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(serial.data(), serial.data() + serial.size(), number);
    // from_chars stops at the first character that is no digit, so "12:AB" parses as 12 but leaves
    // end short of the text's end and is refused; a number too big for 64 bits comes back as an
    // error.
    if (serial.empty() || error != std::errc() || end != serial.data() + serial.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

DatabaseReportRuns::DatabaseReportRuns(const std::string& uri) : connection_(uri) {
    ledger::CheckSchemaVersion(connection_);
}

std::vector<RunRecord> DatabaseReportRuns::Read(const std::string& sql,
                                                const ledger::PgParams& params) {
    const ledger::PgResult rows = connection_.Query(sql, params);
    std::vector<RunRecord> runs;
    runs.reserve(rows.Rows.size());
    for (size_t row = 0; row < rows.Rows.size(); ++row) {
        std::optional<RunRecord> run = ParseRunRecord(rows.Text(row, 1));
        if (!run) {
            // A record that does not parse is counted and left out, so it does not fail the whole
            // report. The count runs on over later calls.
            ++skipped_;
            continue;
        }
        // The station that sent it, as the database entered it.
        run->Station = rows.Text(row, 0);
        runs.push_back(std::move(*run));
    }
    return runs;
}

std::vector<RunRecord> DatabaseReportRuns::Runs() {
    return Read(kRecords);
}

std::vector<RunRecord> DatabaseReportRuns::RunsOfSerial(const std::string& serial) {
    std::vector<RunRecord> runs = Read(std::string(kRecords) + " WHERE serial <> ''");
    if (const std::optional<uint64_t> number = LedgerNumber(serial)) {
        // Runs whose records wait in their station's outbox still show through their events.
        const ledger::PgResult events = connection_.Query(
            "SELECT e.counter, e.event, e.run_id, e.port, e.station, to_char(e.time AT TIME ZONE "
            "'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), e.written, e.reason FROM ostra.events e "
            "WHERE e.number = $1 AND e.run_id <> '' AND NOT EXISTS (SELECT 1 FROM ostra.runs r "
            "WHERE r.run_id = e.run_id) ORDER BY e.id",
            {std::to_string(*number)});
        // Grouped by run, and the query's ORDER BY e.id keeps each run's events in the order of
        // their ids.
        std::map<std::string, std::vector<ledger::LedgerEntry>> unrecorded;
        for (size_t row = 0; row < events.Rows.size(); ++row) {
            ledger::LedgerEntry entry;
            entry.Counter = events.Text(row, 0);
            entry.Number = *number;
            entry.Event =
                ledger::EventFromName(events.Text(row, 1)).value_or(ledger::SerialEvent::kReserved);
            entry.RunId = events.Text(row, 2);
            entry.Port = events.Text(row, 3);
            entry.Machine = events.Text(row, 4);
            entry.Time = events.Text(row, 5);
            entry.Written = events.Bool(row, 6);
            entry.Reason = events.Text(row, 7);
            unrecorded[entry.RunId].push_back(std::move(entry));
        }
        for (const auto& [runId, entries] : unrecorded) {
            runs.push_back(RunFromLedger(entries, serial));
        }
    }
    // The ostra:: is needed: inside the class the plain name finds the member function.
    return ostra::RunsOfSerial(runs, serial);
}

std::vector<RunRecord> DatabaseReportRuns::RunsOfImage(const std::string& sha256) {
    return ostra::RunsOfImage(
        Read(std::string(kRecords) + " WHERE upper(firmware_sha256) = upper($1)", {sha256}),
        sha256);
}

std::vector<RunRecord> DatabaseReportRuns::Latest(std::size_t last, const std::string& serial) {
    // With a serial the limit must wait until the other boards' runs are erased: LIMIT 5 in the
    // SQL could return five runs of other boards and none of this one.
    const bool limited = last > 0 && serial.empty();
    std::vector<RunRecord> runs =
        Read(std::string(kRecords) + (serial.empty() ? "" : " WHERE serial <> ''") + kNewestFirst +
                 (limited ? " LIMIT $1" : ""),
             limited ? ledger::PgParams{std::to_string(last)} : ledger::PgParams{});
    if (!serial.empty()) {
        // Erasing keeps the newest-first order, so the resize below drops the oldest runs.
        std::erase_if(runs,
                      [&serial](const RunRecord& run) { return !SameSerial(run.Serial, serial); });
        if (last > 0 && runs.size() > last) {
            runs.resize(last);
        }
    }
    return runs;
}

}  // namespace ostra
