#include <gtest/gtest.h>

#include "database/DatabaseFixture.h"
#include "ledger/DatabaseSetting.h"
#include "ledger/DatabaseUri.h"

namespace ostra::test {
namespace {

// What the connection says, or "" when it connects.
std::string ConnectionFailure(const std::string& uri) {
    try {
        ledger::PgConnection connection(uri);
        connection.Query("SELECT 1");
    } catch (const ledger::DatabaseError& error) {
        return error.what();
    }
    return "";
}

using SecureSettingTest = DatabaseTest;

TEST_F(SecureSettingTest, tls_to_a_server_whose_name_the_test_authority_vouches_for_connects) {
    EXPECT_EQ(ConnectionFailure(Cluster().TcpUri("localhost", database_, "station_a")), "");
    // The default is verify-full: the connection is encrypted.
    ledger::PgConnection connection(Cluster().TcpUri("localhost", database_, "station_a"));
    EXPECT_EQ(connection
                  .Query("SELECT ssl::text FROM pg_stat_ssl WHERE pid = "
                         "pg_backend_pid()")
                  .Text(0, 0),
              "true");
}

TEST_F(SecureSettingTest, a_server_under_another_name_or_without_a_known_authority_is_refused) {
    // The certificate names localhost, not 127.0.0.1.
    const std::string wrongName = ConnectionFailure(Cluster().TcpUri("127.0.0.1", database_, "x"));
    EXPECT_NE(wrongName.find("does not match host name"), std::string::npos) << wrongName;
    const std::string noAuthority = "postgresql://localhost:" + std::to_string(Cluster().Port()) +
                                    "/" + database_ +
                                    "?sslrootcert=" + (Cluster().Folder() / "server.key").string();
    EXPECT_NE(ConnectionFailure(noAuthority), "");
    // Saying so in the URI is the user's own choice.
    EXPECT_EQ(ConnectionFailure(Cluster().TcpUri("127.0.0.1", database_, "station_a") +
                                "&sslmode=require"),
              "");
}

TEST_F(SecureSettingTest,
       a_uri_with_a_password_is_refused_and_the_message_shows_no_user_information) {
    const std::string port = std::to_string(Cluster().Port());
    for (const std::string& uri :
         {"postgresql://station_a:s3cret@localhost:" + port + "/" + database_,
          "postgresql://localhost:" + port + "/" + database_ + "?user=station_a&password=s3cret",
          "host=localhost port=" + port + " user=station_a password=s3cret"}) {
        const std::string failure = ConnectionFailure(uri);
        EXPECT_NE(failure.find("put the password in ~/.pgpass or a service file"),
                  std::string::npos)
            << failure;
        EXPECT_EQ(failure.find("s3cret"), std::string::npos) << failure;
        EXPECT_EQ(failure.find("station_a"), std::string::npos) << failure;
    }
    const ProcessResult cli =
        RunCli({"database", "init"},
               {{"OSTRA_DATABASE", "postgresql://owner:s3cret@localhost:" + port + "/x"}});
    EXPECT_EQ(cli.ExitCode, 1);
    EXPECT_NE(cli.Err.find("put the password in ~/.pgpass or a service file"), std::string::npos);
    EXPECT_EQ(cli.Err.find("s3cret"), std::string::npos) << cli.Err;
}

struct ShownCase {
    const char* Uri;
    const char* Shown;
};

TEST(DatabaseUriText, messages_show_a_uri_without_its_user_information) {
    const ShownCase cases[] = {
        {"postgresql://station1@db.example:5432/ostra", "postgresql://db.example:5432/ostra"},
        {"postgres://a:b@db/ostra?sslmode=require", "postgres://db/ostra?sslmode=require"},
        {"postgresql://db/ostra?user=a&sslrootcert=/c&password=p",
         "postgresql://db/ostra?sslrootcert=/c"},
        {"postgresql:///ostra?host=/run/postgresql", "postgresql:///ostra?host=/run/postgresql"},
        {"host=db user=a password='x y' dbname=ostra", "host=db dbname=ostra"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(ledger::UriForMessages(c.Uri), c.Shown) << c.Uri;
    }
}

TEST(DatabaseSettingFile, the_option_wins_then_the_environment_then_the_settings_file) {
    TempDir dir;
    const auto file = dir / "ostra.conf";
    WriteFileText(file, "# the line's database\n\ndatabase = postgresql://db.example/ostra\n");
    EXPECT_EQ(ledger::DatabaseLineOf(file), "postgresql://db.example/ostra");
    EXPECT_EQ(ledger::DatabaseLineOf(dir / "missing.conf"), std::nullopt);
    unsetenv("OSTRA_DATABASE");
    EXPECT_EQ(ledger::FindDatabaseSetting("", file)->Source, ledger::SettingSource::kSettingsFile);
    EXPECT_EQ(ledger::FindDatabaseSetting("", dir / "missing.conf"), std::nullopt);
    setenv("OSTRA_DATABASE", "postgresql://env/ostra", 1);
    EXPECT_EQ(ledger::FindDatabaseSetting("", file)->Uri, "postgresql://env/ostra");
    EXPECT_EQ(ledger::FindDatabaseSetting("postgresql://opt/o", file)->Uri, "postgresql://opt/o");
    unsetenv("OSTRA_DATABASE");
}

TEST(DatabaseSettingFile, a_command_without_any_setting_says_where_to_give_one) {
    const ProcessResult cli = RunCli({"database", "init"}, {{"OSTRA_DATABASE", ""}});
    EXPECT_EQ(cli.ExitCode, 1);
    EXPECT_NE(cli.Err.find("this machine has no database setting"), std::string::npos) << cli.Err;
}

}  // namespace
}  // namespace ostra::test
