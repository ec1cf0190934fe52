/*
 * Tests the rules the database keeps on leases of serial numbers, through connections under the
 * logins station_a, station_b and quality_q. A test claims a lease, reserves numbers from it,
 * reports events or hands the lease back, then reads the stored state with Ask. StateOfFailure
 * turns a refusal into its five-character SQLSTATE and a success into an empty string.
 * Cluster().Run changes rows directly, mostly to move a lease's expiry into the past; the next
 * ClaimLease then ends that lease, so a claim by another station follows the change.
 */
#include <gtest/gtest.h>

#include "database/DatabaseFixture.h"

namespace ostra::test {
namespace {

using LeaseRulesTest = DatabaseTest;
using ledger::SerialEvent;

const ledger::RunIdentity kRunA{"run-a", "P1", "a-pc"};
const ledger::RunIdentity kRunB{"run-b", "P1", "b-pc"};

TEST_F(LeaseRulesTest, leases_follow_each_other_without_a_gap_or_an_overlap) {
    ledger::SharedLedger a = Station("station_a");
    ledger::SharedLedger b = Station("station_b");
    const ledger::Lease first = a.ClaimLease("S");
    const ledger::Lease second = b.ClaimLease("S");
    // The series starts at 1000 and a lease holds 50 numbers, both ends included: 1000 to 1049,
    // then 1050 to 1099.
    EXPECT_EQ(first.First, 1000u);
    EXPECT_EQ(first.Last, 1049u);
    EXPECT_EQ(second.First, 1050u);
    EXPECT_EQ(second.Last, 1099u);
}

TEST_F(LeaseRulesTest, a_station_reserves_only_from_its_own_lease_and_a_lost_answer_repeats) {
    ledger::SharedLedger a = Station("station_a");
    ledger::SharedLedger b = Station("station_b");
    // The refusal uses up neither a number nor the key a1, which gets 1000 once the lease is
    // there.
    EXPECT_EQ(StateOfFailure([&] { a.Reserve("S", kRunA, "a1"); }), "OS005");
    a.ClaimLease("S");
    b.ClaimLease("S");
    EXPECT_EQ(a.Reserve("S", kRunA, "a1"), 1000u);
    EXPECT_EQ(a.Reserve("S", kRunA, "a1"), 1000u);  // sent again: the same number
    EXPECT_EQ(b.Reserve("S", kRunB, "b1"), 1050u);
    // A new key takes the next number. That it is 1001 shows that the repeated a1 above took none.
    EXPECT_EQ(a.Reserve("S", kRunA, "a2"), 1001u);
}

TEST_F(LeaseRulesTest, an_event_on_another_stations_number_is_refused) {
    ledger::SharedLedger a = Station("station_a");
    ledger::SharedLedger b = Station("station_b");
    a.ClaimLease("S");
    const uint64_t number = a.Reserve("S", kRunA, "a1");
    // b names a's run too: the run is a's login's, not b's.
    for (const ledger::RunIdentity& run : {kRunB, kRunA}) {
        // Four attempts in all, two identities by two events. Naming run-a does not help b,
        // because the check goes by the login.
        for (SerialEvent event : {SerialEvent::kWritten, SerialEvent::kInDoubt}) {
            EXPECT_EQ(StateOfFailure([&] {
                          b.Report({"", "S", number, event, run, false});
                      }),
                      "OS001");
        }
    }
    // None of the refused events has moved the number on.
    EXPECT_EQ(Ask("SELECT state FROM ostra.numbers WHERE number = $1", {std::to_string(number)}),
              "reserved");
}

TEST_F(LeaseRulesTest, a_station_enters_only_the_moves_the_ledger_allows) {
    ledger::SharedLedger a = Station("station_a");
    a.ClaimLease("S");
    const uint64_t n = a.Reserve("S", kRunA, "a1");
    // Gives the SQLSTATE of a refused move, or an empty string for an accepted one. The id is what
    // marks a report as sent before, so a repeat must use the same id.
    const auto report = [&](const std::string& id, SerialEvent event) {
        return StateOfFailure([&] { a.Report({id, "S", n, event, kRunA, false}); });
    };
    EXPECT_EQ(report("c0", SerialEvent::kCommitted), "OS002");  // not written yet
    EXPECT_EQ(report("w1", SerialEvent::kWritten), "");
    EXPECT_EQ(report("w1", SerialEvent::kWritten), "");    // resent: entered once
    EXPECT_EQ(report("v1", SerialEvent::kVoid), "OS002");  // after the erase began
    EXPECT_EQ(report("c1", SerialEvent::kCommitted), "");
    // A committed number cannot fall back into doubt by its station's word.
    EXPECT_EQ(report("d1", SerialEvent::kInDoubt), "OS002");
    // The three are reserved, written and committed. The repeated w1 and the refused c0, v1 and d1
    // have added no row.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.events WHERE number = $1", {std::to_string(n)}), "3");
    EXPECT_EQ(Ask("SELECT state FROM ostra.numbers WHERE number = $1", {std::to_string(n)}),
              "committed");
}

TEST_F(LeaseRulesTest, the_station_role_changes_no_table_by_itself) {
    // The claim below succeeds under the same login that is then refused direct changes, so a
    // station's changes have to go through the ledger's calls.
    ledger::SharedLedger a = Station("station_a");
    a.ClaimLease("S");
    for (const char* change :
         {"INSERT INTO ostra.leases (counter, login, station, numbers, expires, next_number) "
          "VALUES ('S', 'station_a', 'x', int8range(1000, 1010), now() + interval '1 hour', 1000)",
          "INSERT INTO ostra.events (counter, number, event) VALUES ('S', 1060, 'reserved')",
          "UPDATE ostra.series SET mark = 2000", "DELETE FROM ostra.leases",
          "INSERT INTO ostra.runs (run_id, station, port, record) VALUES ('r', 's', 'p', '{}')"}) {
        // 42501 is PostgreSQL's code for insufficient privilege. It is raised before any row is
        // checked, so the values in these statements need not make sense together.
        EXPECT_EQ(StateOfFailure([&] { a.Connection().Execute(change); }), "42501") << change;
    }
    // Nor may it settle, which is the quality engineer's.
    EXPECT_EQ(StateOfFailure([&] { a.Settle("S", 1000, ledger::Settlement::kVoid, "x"); }),
              "42501");
}

TEST_F(LeaseRulesTest, two_live_leases_of_a_series_never_overlap) {
    Station("station_a").ClaimLease("S");
    // The upper bound of an int8range is exclusive, so this covers 1040 to 1059 and shares 1040 to
    // 1049 with the first lease.
    const std::string overlapping =
        "INSERT INTO ostra.leases (counter, login, station, numbers, expires, next_number) VALUES "
        "('S', 'station_b', 'b', int8range(1040, 1060), now() + interval '1 hour', 1040)";
    // Run here rather than by a station, which would fail on its privileges first. 23P01 is
    // PostgreSQL's code for a violated exclusion constraint.
    EXPECT_EQ(StateOfFailure([&] { Cluster().Run(database_, overlapping); }), "23P01");
    // Once the first lease has ended, the range is free for the constraint.
    Cluster().Run(database_, "UPDATE ostra.leases SET ended = now()");
    // The very same statement passes now. Only the ended column has changed, so the constraint
    // looks at leases that have not ended.
    EXPECT_EQ(StateOfFailure([&] { Cluster().Run(database_, overlapping); }), "");
}

TEST_F(LeaseRulesTest, a_found_number_inside_another_stations_lease_is_refused) {
    ledger::SharedLedger a = Station("station_a");
    ledger::SharedLedger b = Station("station_b");
    a.ClaimLease("S");  // 1000…1049
    EXPECT_EQ(StateOfFailure([&] { b.RecordFound("S", 1020, kRunB, "f1"); }), "OS003");
    // 500 lies in no lease but below the series' first number, 1000, and is refused with the same
    // code.
    EXPECT_EQ(StateOfFailure([&] { b.RecordFound("S", 500, kRunB, "f2"); }), "OS003");
    // Beyond every lease it is found, and no lease includes it afterwards.
    EXPECT_EQ(StateOfFailure([&] { b.RecordFound("S", 1070, kRunB, "f3"); }), "");
    // A full lease would run from 1050 to 1099, but it stops short of the found 1070 and holds 20
    // numbers, 1050 to 1069. The next one starts just past it, at 1071.
    const ledger::Lease next = b.ClaimLease("S");
    EXPECT_EQ(next.First, 1050u);
    EXPECT_EQ(next.Last, 1069u);
    const ledger::Lease after = a.ClaimLease("S");
    EXPECT_EQ(after.First, 1071u);
}

TEST_F(LeaseRulesTest,
       a_lease_past_its_time_leaves_its_numbers_in_doubt_and_a_board_read_settles_one) {
    ledger::SharedLedger a = Station("station_a");
    ledger::SharedLedger b = Station("station_b");
    a.ClaimLease("S");
    const uint64_t n = a.Reserve("S", kRunA, "a1");
    Cluster().Run(database_, "UPDATE ostra.leases SET expires = now() - interval '1 second'");
    b.ClaimLease("S");  // ends the expired lease on the way
    // The whole lease is in doubt, the reserved number included, because the station had written
    // or committed none of the 50.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'in_doubt'"), "50");
    // Another station may report this event on a's number, unlike the written and in-doubt events
    // refused above: a board that was read and kept shows where the number is.
    b.Report({"k1", "S", n, SerialEvent::kKept, kRunB, false});
    EXPECT_EQ(Ask("SELECT state FROM ostra.numbers WHERE number = $1", {std::to_string(n)}),
              "committed");
    ledger::SharedLedger q = Station("quality_q");
    // The quality login may settle a number, which a station's login may not.
    q.Settle("S", n + 1, ledger::Settlement::kVoid, "on no board");
    EXPECT_EQ(Ask("SELECT state FROM ostra.numbers WHERE number = $1", {std::to_string(n + 1)}),
              "void");
}

TEST_F(LeaseRulesTest, a_returned_lease_voids_its_unreserved_numbers_and_a_run_record_enters_once) {
    ledger::SharedLedger a = Station("station_a");
    const ledger::Lease lease = a.ClaimLease("S");
    const uint64_t n = a.Reserve("S", kRunA, "a1");
    // The second argument is the first number the station has not used. With n at 1000 it is 1001,
    // so 1001 to 1049 become void, 49 numbers, and n is left alone.
    a.ReturnLease(lease.Id, n + 1);
    EXPECT_EQ(Ask("SELECT count(*) || ' ' || min(number) || ' ' || min(reason) FROM ostra.events "
                  "WHERE event = 'void'"),
              "49 1001 returned unused from a lease");
    EXPECT_EQ(Ask("SELECT ended IS NOT NULL FROM ostra.leases"), "t");
    const ledger::SharedRunRecord record{
        "run-a", "a-pc", "/dev/ttyUSB0", "A10K3B",
        R"({"start":"2026-12-18T10:00:00.000Z","outcome":"ok","item":1,"serial":"1000",)"
        R"("firmware_sha256":"ab"})"};
    a.WriteRun(record);
    // The second call has the same run id and must neither fail nor add a row.
    a.WriteRun(record);
    // The serial is given only inside the JSON text, yet it arrives in a column of its own. The
    // login column holds the connection's role, not the station name a-pc.
    EXPECT_EQ(Ask("SELECT count(*) || ' ' || min(adapter_serial) || ' ' || min(serial) || ' ' || "
                  "min(login) FROM ostra.runs"),
              "1 A10K3B 1000 station_a");
}

TEST_F(LeaseRulesTest, a_lease_returned_after_its_time_voids_only_what_its_station_never_used) {
    ledger::SharedLedger a = Station("station_a");
    const ledger::Lease lease = a.ClaimLease("S");
    const uint64_t committed = a.Reserve("S", kRunA, "a1");
    a.Report({"a1-w", "S", committed, SerialEvent::kWritten, kRunA, false});
    a.Report({"a1-c", "S", committed, SerialEvent::kCommitted, kRunA, false});
    const uint64_t reserved = a.Reserve("S", {"run-a2", "P1", "a-pc"}, "a2");
    // The lease runs out before the station's word: all but the committed number are in doubt.
    Cluster().Run(database_, "UPDATE ostra.leases SET expires = now() - interval '1 second'");
    Station("station_b").ClaimLease("S");
    // The lease's 50 numbers less the committed one; the number that was only reserved is among
    // the doubtful.
    ASSERT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'in_doubt'"), "49");

    // Only its own station hands a lease back.
    EXPECT_EQ(StateOfFailure([&] { Station("station_b").ReturnLease(lease.Id, reserved + 1); }),
              "OS001");
    // The station says it reserved nothing from reserved + 2 on; its word on reserved + 1 is
    // lost (it never reached the database), so only the numbers above are known unused.
    for (int time = 0; time < 2; ++time) {
        // Handed back twice, as after a lost answer. The second call must change nothing, so the
        // void events below number 47 and not 94.
        a.ReturnLease(lease.Id, reserved + 2);
    }
    const auto state = [&](uint64_t number) {
        return Ask("SELECT state FROM ostra.numbers WHERE number = $1", {std::to_string(number)});
    };
    EXPECT_EQ(state(committed), "committed");
    EXPECT_EQ(state(reserved), "in_doubt");  // on a board or not: nobody knows
    EXPECT_EQ(state(reserved + 1), "in_doubt");
    // With the reserved number at 1001, the voided ones are 1003 to 1049, which makes 47.
    EXPECT_EQ(Ask("SELECT count(*) || ' ' || min(number) FROM ostra.events WHERE event = 'void'"),
              "47 " + std::to_string(reserved + 2));
    // One committed, two in doubt and 47 void make up the lease's 50 numbers, so none was lost or
    // entered twice.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE number BETWEEN $1 AND $2",
                  {std::to_string(lease.First), std::to_string(lease.Last)}),
              "50");
}

TEST_F(LeaseRulesTest, a_live_lease_handed_back_puts_in_doubt_what_its_station_never_told) {
    ledger::SharedLedger a = Station("station_a");
    const ledger::Lease lease = a.ClaimLease("S");
    // The station reserved the first two here; neither word reached the database.
    a.ReturnLease(lease.Id, lease.First + 2);
    EXPECT_EQ(
        Ask("SELECT string_agg(number || ':' || state, ',' ORDER BY number) FROM "
            "ostra.numbers WHERE state = 'in_doubt'"),
        std::to_string(lease.First) + ":in_doubt," + std::to_string(lease.First + 1) + ":in_doubt");
    // The rest of the lease, 1002 to 1049, was never used and is void at once.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'void'"), "48");
}

}  // namespace
}  // namespace ostra::test
