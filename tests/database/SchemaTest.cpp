#include <gtest/gtest.h>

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
    EXPECT_NE(first.Out.find("now has Ostra's schema version 1 (was 0)"), std::string::npos)
        << first.Out;
    const ProcessResult second = RunCli({"database", "init", "--database", uri});
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_NE(second.Out.find("version 1, up to date"), std::string::npos) << second.Out;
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
