/*
 * Copies one series and its events from a machine's ledger file into the shared database in one
 * transaction, then marks the series as moved in the local ledger. Event ids derive from the
 * ledger's identity and the local event id, so a repeated import skips what is already entered. A
 * series is refused if the database holds leases or other events for it, or a different first
 * number.
 */
#include "ledger/LeasedLedgers.h"
#include "ledger/posix/SqliteLedger.h"

namespace ostra::ledger {

size_t ImportLedgerSeries(const std::filesystem::path& file, PgConnection& owner,
                          const std::string& counter) {
    std::unique_ptr<SqliteLedger> local = OpenLedgerForImport(file);
    const auto series = local->SeriesAndMark(counter);
    if (!series) {
        throw LedgerError("series " + counter + " is not in the ledger " + file.string());
    }
    const auto& [definition, mark] = *series;
    const std::string ours = "import-" + local->Identity() + "-";
    PgTransaction transaction(owner);
    // Makes imports of the same series wait for each other until the transaction ends, so the
    // check below holds against a second import.
    owner.Query("SELECT pg_advisory_xact_lock(hashtextextended('import:' || $1, 0))", {counter});
    const PgResult elsewhere = owner.Query(
        "SELECT (SELECT count(*) FROM ostra.events WHERE counter = $1 AND "
        "coalesce(event_id, '') NOT LIKE $2 || '%') + (SELECT count(*) FROM ostra.leases WHERE "
        "counter = $1)",
        {counter, ours});
    if (elsewhere.Int(0, 0) != 0) {
        throw LedgerError("series " + counter +
                          " already has numbers or leases in the database: it is moved only "
                          "into a database that holds none of its numbers");
    }
    const std::string first = std::to_string(definition.First);
    // Without a mark, first - 1 says that nothing was issued; the signed cast lets a first number
    // of 0 give -1.
    const std::string highest =
        mark ? std::to_string(*mark) : std::to_string(static_cast<int64_t>(definition.First) - 1);
    owner.Query(
        "INSERT INTO ostra.series (counter, first, last, mark) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (counter) DO UPDATE SET mark = greatest(ostra.series.mark, $4)",
        {counter, first, std::to_string(definition.Last), highest});
    // On a conflict the insert leaves first as it was, so it is read back and compared.
    const PgResult known =
        owner.Query("SELECT first FROM ostra.series WHERE counter = $1", {counter});
    if (known.Text(0, 0) != first) {
        throw LedgerError("series " + counter + " starts at " + known.Text(0, 0) +
                          " in the database, at " + first + " in the ledger");
    }
    size_t moved = 0;
    for (const auto& [id, entry] : local->EventsOf(counter)) {
        const PgResult entered = owner.Query(
            "INSERT INTO ostra.events (event_id, counter, number, event, run_id, station, port, "
            "time, written, reason) VALUES ($1, $2, $3, $4, $5, $6, $7, $8::timestamptz, $9, "
            "$10) ON CONFLICT (event_id) DO NOTHING RETURNING id",
            {ours + std::to_string(id), counter, std::to_string(entry.Number),
             EventName(entry.Event), entry.RunId, entry.Machine, entry.Port, entry.Time,
             entry.Written ? "true" : "false", entry.Reason});
        // RETURNING gives a row only for an inserted event, so one already there adds 0.
        moved += entered.Rows.size();
    }
    transaction.Commit();
    // Only after the commit: stopping in between leaves a series that can be imported again.
    local->MarkMoved(counter);
    return moved;
}

}  // namespace ostra::ledger
