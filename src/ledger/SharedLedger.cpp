/*
 * Turns a station's ledger moves into single parameterised SELECTs on functions of the ostra
 * schema, so the rules are decided on the server and this side holds only the connection and the
 * station's name. The constructor connects and checks the schema before a call can be made.
 * Numbers go out as decimal text and come back signed, to be cast to unsigned here. A
 * DatabaseError passes through to the caller, and LeasedLedger tells a refusal from a lost
 * connection by its state.
 */
#include "ledger/SharedLedger.h"

#include "ledger/DatabaseSchema.h"

namespace ostra::ledger {

std::string NeverHandedOutText(const std::string& counter, uint64_t number) {
    return "serial " + std::to_string(number) + " lies in series " + counter +
           "'s range but was never handed out: it may be leased to another station";
}

SharedLedger::SharedLedger(const std::string& uri, std::string station)
    : connection_(uri), station_(std::move(station)) {
    // connection_ is already open here; a throw from the check closes it again, as members built
    // so far are destroyed.
    CheckSchemaVersion(connection_);
}

void SharedLedger::UseSeries(const SeriesDefinition& series) {
    connection_.Query("SELECT ostra.use_series($1, $2, $3)",
                      {series.Counter, std::to_string(series.First), std::to_string(series.Last)});
}

Lease SharedLedger::ClaimLease(const std::string& counter) {
    const PgResult row = connection_.Query(
        "SELECT lease_id, first_number, last_number, to_char(expires AT TIME ZONE 'UTC', "
        "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') FROM ostra.claim_lease($1, $2)",
        {counter, station_});
    // Columns are read by position, so this list and the SELECT's change together.
    return Lease{row.Int(0, 0), counter, static_cast<uint64_t>(row.Int(0, 1)),
                 static_cast<uint64_t>(row.Int(0, 2)), row.Text(0, 3)};
}

void SharedLedger::ReturnLease(int64_t leaseId, uint64_t firstUnused) {
    connection_.Query("SELECT ostra.return_lease($1, $2)",
                      {std::to_string(leaseId), std::to_string(firstUnused)});
}

uint64_t SharedLedger::Reserve(const std::string& counter, const RunIdentity& run,
                               const std::string& eventId) {
    const PgResult row = connection_.Query("SELECT ostra.reserve($1, $2, $3, $4, $5)",
                                           {eventId, counter, run.RunId, run.Port, station_});
    return static_cast<uint64_t>(row.Int(0, 0));
}

void SharedLedger::Report(const SharedEvent& event) {
    connection_.Query(
        "SELECT ostra.report_event($1, $2, $3, $4, $5, $6, $7, $8)",
        {event.EventId, event.Counter, std::to_string(event.Number), EventName(event.Event),
         event.Run.RunId, event.Run.Port, station_, event.Written ? "true" : "false"});
}

void SharedLedger::RecordFound(const std::string& counter, uint64_t number, const RunIdentity& run,
                               const std::string& eventId) {
    connection_.Query("SELECT ostra.record_found($1, $2, $3, $4, $5, $6)",
                      {eventId, counter, std::to_string(number), run.RunId, run.Port, station_});
}

void SharedLedger::Settle(const std::string& counter, uint64_t number, Settlement as,
                          const std::string& reason) {
    // Whatever is not kVoid goes out as "committed", so a further Settlement value would need a
    // case of its own here.
    connection_.Query(
        "SELECT ostra.settle($1, $2, $3, $4)",
        {counter, std::to_string(number), as == Settlement::kVoid ? "void" : "committed", reason});
}

void SharedLedger::WriteRun(const SharedRunRecord& record) {
    connection_.Query(
        "SELECT ostra.write_run($1, $2, $3, $4, $5::jsonb)",
        {record.RunId, record.Station, record.Port, record.AdapterSerial, record.RecordJson});
}

}  // namespace ostra::ledger
