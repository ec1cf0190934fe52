// Connection services from pg_service.conf files: their own sslmode is kept, verify-full stands
// when neither the URI nor the service says one, and the files are read where libpq reads them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "database/DatabaseFixture.h"
#include "ledger/ServiceFile.h"

namespace ostra::test {
namespace {

using Variables = std::map<std::string, std::optional<std::string>>;

// Sets (or, with no value, removes) environment variables for the test's time.
class Environment {
  public:
    explicit Environment(const Variables& values) {
        for (const auto& [name, value] : values) {
            const char* old = getenv(name.c_str());
            kept_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    ~Environment() {
        for (const auto& [name, value] : kept_) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    Variables kept_;
};

class ServiceFileTest : public DatabaseTest {
  protected:
    // Over TCP to host, as station_a, trusting the test authority; then the service's own lines.
    std::string Service(const std::string& name, const std::string& host,
                        const std::string& more) const {
        return "[" + name + "]\nhost=" + host + "\nport=" + std::to_string(Cluster().Port()) +
               "\ndbname=" + database_ +
               "\nuser=station_a\nsslrootcert=" + (Cluster().Folder() / "ca.crt").string() + "\n" +
               more;
    }
    // "" when it connects over TLS; else why not.
    static std::string Connect(const std::string& uri) {
        try {
            ledger::PgConnection connection(uri);
            return connection.Query("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")
                           .Bool(0, 0)
                       ? ""
                       : "connected without TLS";
        } catch (const ledger::DatabaseError& error) {
            return error.what();
        }
    }

    TempDir dir;
};

TEST_F(ServiceFileTest, a_services_own_sslmode_is_kept_and_verify_full_stands_where_none_is_said) {
    // The server's certificate names localhost: verify-full refuses it under 127.0.0.1, require
    // takes it.
    WriteFileText(
        dir / "services.conf",
        "# the line's services\n" + Service("by_address", "127.0.0.1", "sslmode=require\n") + "\n" +
            Service("silent", "127.0.0.1", "") + "\n" + Service("by_name", "localhost", ""));
    const Environment env({{"PGSERVICEFILE", (dir / "services.conf").string()},
                           {"PGSYSCONFDIR", dir.path().string()},
                           {"PGSERVICE", std::nullopt},
                           {"PGHOST", std::nullopt},
                           {"PGSSLMODE", std::nullopt}});
    EXPECT_EQ(Connect("service=by_address"), "");
    EXPECT_EQ(Connect("postgresql:///?service=by_address"), "");
    EXPECT_EQ(Connect("host=127.0.0.1 service=by_address"), "");
    EXPECT_EQ(Connect("service=by_name"), "");
    const std::string silent = Connect("service=silent");
    EXPECT_NE(silent.find("does not match host name"), std::string::npos) << silent;
    // The URI's own word comes before its service's.
    const std::string overruled = Connect("service=by_address sslmode=verify-full");
    EXPECT_NE(overruled.find("does not match host name"), std::string::npos) << overruled;
    {
        // A service named by PGSERVICE counts as the URI's own.
        const Environment named(Variables{{"PGSERVICE", "by_address"}});
        EXPECT_EQ(Connect("connect_timeout=3"), "");
    }
    {
        // PGSSLMODE is no word of the URI's: verify-full stands.
        const Environment lax(Variables{{"PGSSLMODE", "require"}});
        EXPECT_NE(Connect("service=silent").find("does not match host name"), std::string::npos);
    }
}

TEST_F(ServiceFileTest, a_host_from_the_environment_gets_verify_full_too) {
    const Environment env({{"PGHOST", "127.0.0.1"}, {"PGSERVICE", std::nullopt}});
    const std::string uri =
        "port=" + std::to_string(Cluster().Port()) + " dbname=" + database_ +
        " user=station_a sslrootcert=" + (Cluster().Folder() / "ca.crt").string();
    const std::string failure = Connect(uri);
    EXPECT_NE(failure.find("does not match host name"), std::string::npos) << failure;
    EXPECT_EQ(Connect(uri + " sslmode=require"), "");
}

TEST_F(ServiceFileTest, the_users_file_comes_first_and_a_service_is_taken_from_one_file_only) {
    WriteFileText(dir / "user.conf", "[both]\nhost=from-user\n[user_only]\nhost=u\n");
    WriteFileText(dir / "pg_service.conf",
                  "[both]\nhost=from-system\nport=5433\n\n[system_only]\n  host=s  \n"
                  "# not a setting\nsslmode=require\n[broken]\nhost\n");
    const ledger::ServiceFiles files{dir / "user.conf", dir / "pg_service.conf"};
    using Settings = std::map<std::string, std::string>;
    EXPECT_EQ(ledger::ServiceSettings("both", files), Settings({{"host", "from-user"}}));
    EXPECT_EQ(ledger::ServiceSettings("system_only", files),
              Settings({{"host", "s"}, {"sslmode", "require"}}));
    EXPECT_EQ(ledger::ServiceSettings("user_only", files), Settings({{"host", "u"}}));
    EXPECT_EQ(ledger::ServiceSettings("nowhere", files), std::nullopt);
    EXPECT_EQ(ledger::ServiceSettings("both", {dir / "missing.conf", dir / "pg_service.conf"}),
              Settings({{"host", "from-system"}, {"port", "5433"}}));
    EXPECT_THROW(ledger::ServiceSettings("broken", files), ledger::DatabaseError);

    const Environment env(
        {{"PGSERVICEFILE", (dir / "user.conf").string()}, {"PGSYSCONFDIR", dir.path().string()}});
    const ledger::ServiceFiles found = ledger::ServiceFilesFromEnvironment();
    EXPECT_EQ(found.User, dir / "user.conf");
    EXPECT_EQ(found.System, dir / "pg_service.conf");
}

}  // namespace
}  // namespace ostra::test
