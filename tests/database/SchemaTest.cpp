#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/DatabaseFixture.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using SchemaTest = DatabaseTest;

TEST_F(SchemaTest, init_twice_applies_nothing_the_second_time_and_keeps_what_is_there) {
    ledger::SharedLedger station = Station("station_a");
    const ledger::Lease lease = station.ClaimLease("S");
    ledger::PgConnection owner(Uri("postgres"));
    EXPECT_TRUE(ledger::MigrateSchema(owner).empty());
    EXPECT_EQ(ledger::SchemaVersion(owner), ledger::KnownSchemaVersion());
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.leases"), "1");
    EXPECT_EQ(Ask("SELECT mark FROM ostra.series"), std::to_string(lease.Last));
}

TEST_F(SchemaTest, a_new_database_is_brought_to_the_known_version_by_the_command) {
    const std::string fresh = Cluster().NewDatabase();
    const std::string uri = Cluster().SocketUri(fresh, "postgres");
    const ProcessResult first = RunCli({"database", "init", "--database", uri});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    const std::string known = std::to_string(ledger::KnownSchemaVersion());
    EXPECT_NE(first.Out.find("now has Ostra's schema version " + known + " (was 0)"),
              std::string::npos)
        << first.Out;
    const ProcessResult second = RunCli({"database", "init", "--database", uri});
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_NE(second.Out.find("version " + known + ", up to date"), std::string::npos)
        << second.Out;
}

TEST_F(SchemaTest, a_database_of_the_first_version_is_brought_up_to_date_and_keeps_its_leases) {
    const std::string fresh = Cluster().NewDatabase();
    const std::string ownerUri = Cluster().SocketUri(fresh, "postgres");
    {
        ledger::PgConnection owner(ownerUri);
        ASSERT_EQ(ledger::MigrateSchema(owner, 1), std::vector<int>{1});
    }
    // A station of the first version: a lease, and one number reserved from it.
    int64_t leaseId = 0;
    uint64_t first = 0;
    {
        ledger::PgConnection station(Cluster().SocketUri(fresh, "station_a"));
        station.Query("SELECT ostra.use_series('S', 1000, 99999)");
        const ledger::PgResult lease =
            station.Query("SELECT lease_id, first_number FROM ostra.claim_lease('S', 'a-pc')");
        leaseId = lease.Int(0, 0);
        first = static_cast<uint64_t>(lease.Int(0, 1));
        station.Query("SELECT ostra.reserve('e1', 'S', 'run-1', 'SIM', 'a-pc')");
    }
    const ProcessResult init = RunCli({"database", "init", "--database", ownerUri});
    ASSERT_EQ(init.ExitCode, 0) << init.Err;
    EXPECT_NE(init.Out.find("(was 1)"), std::string::npos) << init.Out;

    // Today's station hands the lease back: what it reserved stays, the rest is void.
    ledger::SharedLedger station(Cluster().SocketUri(fresh, "station_a"), "a-pc");
    station.ReturnLease(leaseId, first + 1);
    ledger::PgConnection owner(ownerUri);
    const auto stateOf = [&](uint64_t number) {
        return owner
            .Query("SELECT state FROM ostra.numbers WHERE counter = 'S' AND number = $1",
                   {std::to_string(number)})
            .Text(0, 0);
    };
    EXPECT_EQ(stateOf(first), "reserved");
    EXPECT_EQ(stateOf(first + 1), "void");
    EXPECT_EQ(owner.Query("SELECT count(*) FROM ostra.numbers WHERE state = 'void'").Text(0, 0),
              "49");
}

TEST_F(SchemaTest, a_program_refuses_a_schema_newer_than_it_knows) {
    Cluster().Run(database_, "UPDATE ostra.schema_version SET version = version + 1");
    ledger::PgConnection owner(Uri("postgres"));
    EXPECT_EQ(StateOfFailure([&] { ledger::MigrateSchema(owner); }), "OS004");
    EXPECT_EQ(StateOfFailure([&] { Station("station_a"); }), "OS004");
    const ProcessResult init = RunCli({"database", "init", "--database", Uri("postgres")});
    EXPECT_EQ(init.ExitCode, 1);
    EXPECT_NE(init.Err.find("newer than this program knows"), std::string::npos) << init.Err;
}

TEST_F(SchemaTest, a_station_refuses_a_database_without_the_schema) {
    const std::string fresh = Cluster().NewDatabase();
    try {
        ledger::SharedLedger station(Cluster().SocketUri(fresh, "station_a"), "a");
        FAIL() << "a database without the schema was taken";
    } catch (const ledger::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("ostra-cli database init"), std::string::npos);
    }
}

TEST_F(SchemaTest, a_user_who_may_not_create_roles_is_given_the_statements) {
    Cluster().Run("postgres", "DROP ROLE IF EXISTS plain_owner; CREATE ROLE plain_owner LOGIN");
    Cluster().Run("postgres",
                  "DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                  "'ostra_report') THEN ALTER ROLE ostra_report RENAME TO "
                  "ostra_report_kept; END IF; END $$");
    const ProcessResult init =
        RunCli({"database", "init", "--database", Cluster().SocketUri(database_, "plain_owner")});
    Cluster().Run("postgres", "ALTER ROLE ostra_report_kept RENAME TO ostra_report");
    EXPECT_EQ(init.ExitCode, 1);
    EXPECT_EQ(init.Out, "CREATE ROLE ostra_report NOLOGIN;\n");
    EXPECT_NE(init.Err.find("have an administrator run these statements"), std::string::npos);
}

TEST_F(SchemaTest, the_events_are_never_changed_nor_deleted_even_by_the_owner) {
    ledger::SharedLedger station = Station("station_a");
    station.ClaimLease("S");
    station.Reserve("S", {"run-1", "P1", "a"}, "e1");
    for (const char* change : {"UPDATE ostra.events SET number = 5", "DELETE FROM ostra.events",
                               "TRUNCATE ostra.events"}) {
        EXPECT_EQ(StateOfFailure([&] { Cluster().Run(database_, change); }), "OS006") << change;
    }
}

}  // namespace
}  // namespace ostra::test
