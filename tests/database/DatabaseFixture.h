#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "database/TestCluster.h"
#include "ledger/DatabaseSchema.h"
#include "ledger/SharedLedger.h"
#include "support/TestSupport.h"

namespace ostra::test {

// A new database of the test cluster with Ostra's schema, the series "S" (1000…99999, leases
// of 50), and login users of the roles: station_a and station_b (stations), quality_q.
class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        database_ = Cluster().NewDatabase();
        ledger::PgConnection owner(Uri("postgres"));
        ledger::CreateRoles(owner, ledger::FindMissingRoles(owner));
        ledger::MigrateSchema(owner);
        Cluster().Run(database_, R"sql(
            DO $$ BEGIN
                IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'station_a') THEN
                    CREATE ROLE station_a LOGIN IN ROLE ostra_station;
                    CREATE ROLE station_b LOGIN IN ROLE ostra_station;
                    CREATE ROLE quality_q LOGIN IN ROLE ostra_quality;
                    CREATE ROLE report_r LOGIN IN ROLE ostra_report;
                END IF;
            END $$;)sql");
        Station("station_a").UseSeries({"S", "database", 1000, 99999});
    }

    static TestCluster& Cluster() { return SharedCluster(); }
    std::string Uri(const std::string& user) const { return Cluster().SocketUri(database_, user); }
    ledger::SharedLedger Station(const std::string& user) const {
        return ledger::SharedLedger(Uri(user), user + "-pc");
    }
    // One value the owner reads.
    std::string Ask(const std::string& sql, const ledger::PgParams& params = {}) const {
        ledger::PgConnection owner(Uri("postgres"));
        const ledger::PgResult result = owner.Query(sql, params);
        return result.IsNull(0, 0) ? "NULL" : result.Text(0, 0);
    }

    std::string database_;
};

// ostra-cli with the arguments; no settings file unless env names one.
inline ProcessResult RunCli(const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {OSTRA_CLI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    env.try_emplace("OSTRA_CONF", "/nonexistent/ostra.conf");
    return RunProcess(argv, env);
}

// The SQLSTATE the call fails with; "" when it does not fail.
template <typename Call>
std::string StateOfFailure(Call call) {
    try {
        call();
    } catch (const ledger::DatabaseError& error) {
        return error.SqlState().empty() ? std::string("none: ") + error.what() : error.SqlState();
    }
    return "";
}

}  // namespace ostra::test
