// ostra-cli on a series kept in the shared database: stations with logins and ledgers of their
// own, the refusal without a setting, a local series moved in, and the outbox sent by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli/CliProcess.h"
#include "database/DatabaseFixture.h"
#include "database/SocketProxy.h"
#include "platform/HostName.h"
#include "support/SerialCatalog.h"
#include "support/SimProcess.h"

namespace ostra::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test starts from a new database and a temporary folder, runs the built ostra-cli as child
// processes, and judges the outcome from their output and from what Ask reads as the owner. Two
// choices decide what a run continues from: the login, which selects the database user, and the
// ledger file name, since runs on the same file share its lease and its unsent events.
class DatabaseCliTest : public DatabaseTest {
  protected:
    // The base set-up has to come first, because it creates the database that Uri names. The
    // catalog then starts with store "database"; a test that needs a local series writes it again.
    void SetUp() override {
        DatabaseTest::SetUp();
        WriteCatalog("database");
    }

    // Item 1 numbers its boards from 1000 in series "boards", kept in store.
    void WriteCatalog(const std::string& store) { WriteSerialCatalog(catalog, {.Store = store}); }

    // With no user, OSTRA_DATABASE is not set here, which is how a test gets a machine without a
    // database setting. OSTRA_CONF names a path that does not exist, so no settings file can
    // supply one instead.
    ProcessResult Cli(std::vector<std::string> args, const std::string& user = "") {
        std::map<std::string, std::string> env = folders.Environment;
        env["OSTRA_CONF"] = "/nonexistent/ostra.conf";
        if (!user.empty()) {
            env["OSTRA_DATABASE"] = Uri(user);
        }
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, env);
    }
    // One blank board (each ostra-cli process has a simulator of its own) at a station.
    ProcessResult Program(const std::string& user, const std::string& ledgerName) {
        // Calls with the same ledgerName continue from the same lease, so a second call takes the
        // next number: 1000, then 1001.
        return Cli({"program", "--port", "SIM", "--item", "1", "--catalog", catalog.string(),
                    "--ledger", (dir / ledgerName).string(), "--station", user + "-pc"},
                   user);
    }

    // The environment of a program run as this station, with the database at uri.
    std::map<std::string, std::string> StationEnvironment(const std::string& uri) const {
        // Takes a whole URI rather than a login, so that a test can put the address of a
        // SocketProxy between the station and the database.
        std::map<std::string, std::string> env = folders.Environment;
        env["OSTRA_CONF"] = "/nonexistent/ostra.conf";
        env["OSTRA_DATABASE"] = uri;
        return env;
    }
    // The program's path is not in the list: StationOnSim puts it in front, while the CliProcess
    // test passes the list as it is.
    std::vector<std::string> StationArgs(const std::string& port,
                                         const std::string& ledgerName) const {
        return {"station",        "--port",   port,
                "--item",         "1",        "--catalog",
                catalog.string(), "--ledger", (dir / ledgerName).string(),
                "--station",      "line-1"};
    }
    // A station on the in-process simulator, to its end.
    ProcessResult StationOnSim(const std::vector<std::string>& more, const std::string& uri) {
        // The ledger is fixed to a.sqlite, so the station carries on with the lease that earlier
        // Program calls on that file left behind. Callers pass --boards 1, which lets the station
        // end by itself, as RunProcess returns only then.
        std::vector<std::string> args = StationArgs("SIM", "a.sqlite");
        args.insert(args.begin(), OSTRA_CLI_PATH);
        args.insert(args.end(), more.begin(), more.end());
        return RunProcess(args, StationEnvironment(uri));
    }
    // The series as `serials --json` shows it from a station's ledger.
    nlohmann::json Series(const std::string& user, const std::string& ledgerName) {
        // The exit code is checked with EXPECT, since ASSERT cannot be used in a function that
        // returns a value. If the list of series is empty, at(0) throws and the test fails there.
        const ProcessResult serials =
            Cli({"serials", "--json", "--ledger", (dir / ledgerName).string()}, user);
        EXPECT_EQ(serials.ExitCode, 0) << serials.Err;
        return nlohmann::json::parse(serials.Out).at(0);
    }
    // A number handed out is in exactly one of the six states, so their counts must add up to
    // issued. With two leases of 50 and ten boards done, for example, 90 leased + 10 committed =
    // 100 issued.
    static void ExpectAccountsAgree(const nlohmann::json& s) {
        EXPECT_EQ(s["issued"], s["leased"].get<int>() + s["reserved"].get<int>() +
                                   s["written"].get<int>() + s["committed"].get<int>() +
                                   s["in_doubt"].get<int>() + s["void"].get<int>())
            << s.dump();
    }

    // Must stay the first member: folders and catalog are initialized from it, and members are
    // initialized in the order of their declaration.
    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
    std::filesystem::path catalog = dir / "ostra.INI";
};

// The stations take turns, station_a first, so its lease is 1000 to 1049 and station_b's is 1050
// to 1099. Each uses five numbers of its own lease.
TEST_F(DatabaseCliTest, two_stations_program_five_boards_each_ten_numbers_ten_records) {
    for (int board = 0; board < 5; ++board) {
        for (const char* user : {"station_a", "station_b"}) {
            const ProcessResult run = Program(user, std::string(user) + ".sqlite");
            ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        }
    }
    // Counting distinct numbers shows that no number went to two boards: a number used twice would
    // give fewer than 10.
    EXPECT_EQ(Ask("SELECT count(DISTINCT number) FROM ostra.numbers WHERE counter = 'boards' AND "
                  "state = 'committed'"),
              "10");
    EXPECT_EQ(Ask("SELECT count(DISTINCT serial) FROM ostra.runs WHERE outcome = 'ok'"), "10");
    EXPECT_EQ(Ask("SELECT string_agg(station || ':' || n, ',' ORDER BY station) FROM (SELECT "
                  "station, count(*) AS n FROM ostra.runs GROUP BY station) AS s"),
              "station_a-pc:5,station_b-pc:5");

    // Asked at station_a with its own ledger, yet the counts cover both stations, because the
    // series is kept in the database.
    const ProcessResult serials =
        Cli({"serials", "--json", "--ledger", (dir / "station_a.sqlite").string()}, "station_a");
    ASSERT_EQ(serials.ExitCode, 0) << serials.Err;
    const nlohmann::json series = nlohmann::json::parse(serials.Out).at(0);
    // Two leases of 50 make 100 issued; ten are committed and 90 still leased. The next lease
    // would start at 1000 + 100 = 1100.
    EXPECT_EQ(series["committed"], 10);
    EXPECT_EQ(series["leased"], 90);
    EXPECT_EQ(series["issued"], 100);
    EXPECT_EQ(series["next"], 1100);
    ASSERT_EQ(series["stations"].size(), 2u);
    EXPECT_EQ(series["stations"][0]["station"], "station_a-pc");
    // Both ends of the lease belong to it: 1000 to 1049 is 50 numbers. Boards took 1000 to 1004,
    // so the station goes on at 1005.
    EXPECT_EQ(series["stations"][0]["lease"], nlohmann::json::array({1000, 1049}));
    EXPECT_EQ(series["stations"][0]["next"], 1005);
}

TEST_F(DatabaseCliTest, a_database_series_without_a_setting_stops_before_the_port_opens) {
    const ProcessResult run = Program("", "a.sqlite");
    EXPECT_EQ(run.ExitCode, 1);
    // The whole text is compared, so any further message on the error output, such as one from the
    // port, fails the test too.
    EXPECT_EQ(run.Err,
              "series boards lives in the database; this machine has no database "
              "setting\n");
    EXPECT_EQ(run.Out, "");
}

TEST_F(DatabaseCliTest, a_local_series_moves_into_the_database_once_and_goes_on_above_its_mark) {
    // A store that names this host makes the series a local one. The two runs below need no
    // database login and take 1000 and 1001 from the ledger file.
    WriteCatalog(ThisHostName());
    const std::string ledger = (dir / "a.sqlite").string();
    for (int board = 0; board < 2; ++board) {
        ASSERT_EQ(Program("", "a.sqlite").ExitCode, 0);
    }
    const std::vector<std::string> import = {"database",  "init",          "--import-ledger",
                                             ledger,      "--counter",     "boards",
                                             "--catalog", catalog.string()};
    // The catalog still names this host as the store, so the import must refuse. The same command
    // goes through once the catalog says "database".
    const ProcessResult refused = Cli(import, "postgres");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Err, HasSubstr("set its Serial_Store=database first"));

    WriteCatalog("database");
    const ProcessResult moved = Cli(import, "postgres");
    ASSERT_EQ(moved.ExitCode, 0) << moved.Err;
    EXPECT_THAT(moved.Out, HasSubstr("series boards moved into the database"));
    // reserved, written and committed for each board
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.events WHERE counter = 'boards'"), "6");
    EXPECT_EQ(Cli(import, "postgres").ExitCode, 0);  // again: nothing twice
    // Still 3 events for each of 2 boards; a second import that added its events again would give
    // 12.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.events WHERE counter = 'boards'"), "6");

    // The machine ledger now takes the series' numbers from leases only, above the mark.
    const ProcessResult next = Program("station_a", "a.sqlite");
    ASSERT_EQ(next.ExitCode, 0) << next.Out << next.Err;
    EXPECT_THAT(OutputLines(next.Out), Contains("serial number 1002 written"));
}

// The first run leases 1000 to 1049 and commits 1000. The lease stays in a.sqlite, and the offline
// run below depends on it for its number.
TEST_F(DatabaseCliTest, sync_sends_what_a_station_kept_while_the_database_did_not_answer) {
    ASSERT_EQ(Program("station_a", "a.sqlite").ExitCode, 0);
    // The database unreachable from here: the run goes on from the lease, offline.
    std::map<std::string, std::string> env = folders.Environment;
    env["OSTRA_CONF"] = "/nonexistent/ostra.conf";
    // A host that begins with a slash is a folder of Unix sockets to libpq. This one does not
    // exist, so connecting fails at once without any wait for a timeout.
    env["OSTRA_DATABASE"] = "postgresql:///nowhere?host=/nonexistent&user=station_a";
    const std::vector<std::string> offline = {OSTRA_CLI_PATH, "program",
                                              "--port",       "SIM",
                                              "--item",       "1",
                                              "--catalog",    catalog.string(),
                                              "--ledger",     (dir / "a.sqlite").string(),
                                              "--offline",    "lease"};
    const ProcessResult run = RunProcess(offline, env);
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(OutputLines(run.Out), Contains("serial number 1001 written"));
    // The database has not heard of the offline run, so 1001 is still merely leased there. Its
    // events and run record wait in a.sqlite until the sync.
    EXPECT_EQ(Ask("SELECT coalesce(ostra.state_of('boards', 1001), 'none')"), "leased");

    const ProcessResult sync =
        Cli({"database", "sync", "--ledger", (dir / "a.sqlite").string()}, "station_a");
    ASSERT_EQ(sync.ExitCode, 0) << sync.Err;
    EXPECT_EQ(Ask("SELECT coalesce(ostra.state_of('boards', 1001), 'none')"), "committed");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs"), "2");
}

TEST_F(DatabaseCliTest, a_station_starts_no_board_until_the_database_answers_then_goes_on) {
    SocketProxy proxy(Cluster().Folder(), Cluster().Port());
    // Cut before the station starts, so that its very first attempt to connect is turned away.
    proxy.Cut();
    std::map<std::string, std::string> env = folders.Environment;
    env["OSTRA_CONF"] = "/nonexistent/ostra.conf";
    env["OSTRA_DATABASE"] = proxy.Uri(database_, "station_a");
    // The database answers again once the station has found it silent twice; the station
    // retries on its own.
    std::thread reopen([&proxy] {
        // Waiting for two refused connections proves that the station tried again by itself. This
        // runs on a thread of its own because RunProcess blocks until the station has ended.
        while (proxy.TurnedAway() < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        proxy.Open();
    });
    const ProcessResult run = RunProcess(
        {OSTRA_CLI_PATH, "station", "--port", "SIM", "--item", "1", "--catalog", catalog.string(),
         "--ledger", (dir / "a.sqlite").string(), "--boards", "1", "--station", "line-1"},
        env);
    // Joined before the first ASSERT: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    reopen.join();
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // Said once for the whole wait, not at every try.
    const std::string said = run.Out + run.Err;
    const std::string note = "SIM: waiting for the database: ";
    ASSERT_THAT(said, HasSubstr(note));
    // The first and the last place of the note are the same only if it appears once. The ASSERT
    // above rules out that both are npos.
    EXPECT_EQ(said.find(note), said.rfind(note)) << said;
    EXPECT_EQ(Ask("SELECT coalesce(ostra.state_of('boards', 1000), 'none')"), "committed");
    EXPECT_EQ(Ask("SELECT station FROM ostra.runs"), "line-1");
}

// Traces one lease of 50 through both commands: two program runs use 1000 and 1001, the station
// uses 1002, and its end returns 1003 to 1049, which is 47 numbers.
TEST_F(DatabaseCliTest, program_runs_keep_their_lease_and_a_station_that_ends_hands_it_back) {
    for (int board = 0; board < 2; ++board) {
        ASSERT_EQ(Program("station_a", "a.sqlite").ExitCode, 0);
    }
    EXPECT_EQ(Series("station_a", "a.sqlite")["leased"], 48);  // the next run's numbers

    const ProcessResult run = StationOnSim({"--boards", "1"}, Uri("station_a"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(Ask("SELECT count(*) || ' ' || min(number) || ' ' || min(reason) FROM ostra.events "
                  "WHERE event = 'void'"),
              "47 1003 returned unused from a lease");
    const nlohmann::json series = Series("station_a", "a.sqlite");
    ExpectAccountsAgree(series);
    EXPECT_EQ(series["committed"], 3);
    EXPECT_EQ(series["void"], 47);
    EXPECT_EQ(series["leased"], 0);
    EXPECT_TRUE(series["stations"].empty()) << series.dump();
    // The next run leases anew, above the returned lease.
    const ProcessResult next = Program("station_a", "a.sqlite");
    ASSERT_EQ(next.ExitCode, 0) << next.Out << next.Err;
    // Returned numbers are void and are not handed out again, so the next number is 1050, the
    // first above the old lease, and not 1003.
    EXPECT_THAT(OutputLines(next.Out), Contains("serial number 1050 written"));
}

TEST_F(DatabaseCliTest, a_station_stopped_by_sigterm_after_its_board_hands_its_lease_back) {
    // The second board's chip never answers: the station waits for it until it is stopped.
    SimProcess sim(
        {"--chip", "ATmega644P", "--boards", "2", "--swap-gap", "100", "--mute-board", "2"});
    CliProcess station(StationArgs(sim.Path(), "a.sqlite"), folders.Data.string(),
                       StationEnvironment(Uri("station_a")));
    // The signal must wait for the first board to be done. Sent earlier, it could arrive in the
    // middle of that board, and the count of 49 returned numbers would not hold.
    ASSERT_TRUE(station.WaitForText("  programmed  ")) << station.Output();
    station.Signal(SIGTERM);
    EXPECT_EQ(station.Finish(), 0) << station.Output();
    // The lease had 50 numbers and the one finished board took 1000, which leaves 49 to void.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'void'"), "49");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.leases WHERE ended IS NULL"), "0");
    ExpectAccountsAgree(Series("station_a", "a.sqlite"));
    // A pseudo-terminal has no adapter's serial number to record.
    EXPECT_EQ(Ask("SELECT port || ':' || adapter_serial FROM ostra.runs"), sim.Path() + ":");
}

TEST_F(DatabaseCliTest, a_lease_a_station_could_not_hand_back_goes_with_the_next_sync) {
    ASSERT_EQ(Program("station_a", "a.sqlite").ExitCode, 0);  // leases 1000…1049
    SocketProxy proxy(Cluster().Folder(), Cluster().Port());
    proxy.Cut();
    // With the proxy cut, the station programs its board with 1001 from the lease in a.sqlite, but
    // cannot return the rest. It still has to end with exit code 0 and say what is left to send.
    const ProcessResult run =
        StationOnSim({"--boards", "1", "--offline", "lease"}, proxy.Uri(database_, "station_a"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("the unused numbers of series boards go back to the database "
                                   "at the next sync: "));
    // The database still counts the lease as open, since the station's return has not reached it.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.leases WHERE ended IS NULL"), "1");

    const ProcessResult sync =
        Cli({"database", "sync", "--ledger", (dir / "a.sqlite").string()}, "station_a");
    ASSERT_EQ(sync.ExitCode, 0) << sync.Err;
    // One sync delivers both the events of 1001 and the return of the lease: 1000 and 1001 are
    // committed, and the other 48 of the 50 numbers are void.
    EXPECT_EQ(Ask("SELECT string_agg(number || ':' || state, ',' ORDER BY number) FROM "
                  "ostra.numbers WHERE state <> 'void'"),
              "1000:committed,1001:committed");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'void'"), "48");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.leases WHERE ended IS NULL"), "0");
    ExpectAccountsAgree(Series("station_a", "a.sqlite"));
}

TEST_F(DatabaseCliTest, a_record_names_the_adapters_usb_serial_number_where_the_port_has_one) {
    const std::string umockdevRun = FindProgram("umockdev-run");
    if (umockdevRun.empty()) {
        GTEST_SKIP() << "umockdev is not installed (make deps installs it)";
    }
    // A machine with an FTDI adapter (serial number A50285BI) on ttyUSB0, as udev describes it;
    // its device leads to the simulator's pseudo-terminal.
    SimProcess sim({"--chip", "ATmega644P"});
    std::map<std::string, std::string> env = StationEnvironment(Uri("station_a"));
    // In the sh command, $1 is the simulator's path and what follows is the ostra-cli command
    // line. The shell links ttyUSB0 in the mocked /dev to the simulator, drops $1 with shift, and
    // exec replaces the shell with ostra-cli.
    const ProcessResult onAdapter =
        RunProcess({umockdevRun, "--device", TestDataPath("udev/ftdi-adapter.umockdev"), "--", "sh",
                    "-c", "ln -sf \"$1\" \"$UMOCKDEV_DIR/dev/ttyUSB0\" && shift && exec \"$@\"",
                    "sh", sim.Path(), OSTRA_CLI_PATH, "program", "--port", "ttyUSB0", "--item", "1",
                    "--catalog", catalog.string(), "--ledger", (dir / "a.sqlite").string()},
                   env);
    ASSERT_EQ(onAdapter.ExitCode, 0) << onAdapter.Out << onAdapter.Err;
    // The in-process simulator is no USB adapter.
    ASSERT_EQ(Program("station_a", "a.sqlite").ExitCode, 0);
    // Nothing stands between the colons of SIM::1001 because the simulator's adapter serial is
    // stored as empty text. A NULL would make the whole joined value NULL, and string_agg would
    // leave that run out.
    EXPECT_EQ(Ask("SELECT string_agg(port || ':' || adapter_serial || ':' || serial, ',' ORDER BY "
                  "serial) FROM ostra.runs"),
              "ttyUSB0:A50285BI:1000,SIM::1001");
}

TEST_F(DatabaseCliTest,
       a_run_without_serial_numbers_records_itself_in_the_database_once_it_answers) {
    // Names a firmware file instead of an item and a catalog, so no series is involved and the run
    // needs no number from the database.
    const std::vector<std::string> program = {
        OSTRA_CLI_PATH, "program",
        "--port",       "SIM",
        "--firmware",   (dir / "Firmware" / "board.hex").string(),
        "--ledger",     (dir / "a.sqlite").string(),
        "--station",    "line-2"};
    std::map<std::string, std::string> env = folders.Environment;
    env["OSTRA_CONF"] = "/nonexistent/ostra.conf";
    env["OSTRA_DATABASE"] = Uri("station_a");
    const ProcessResult answered = RunProcess(program, env);
    ASSERT_EQ(answered.ExitCode, 0) << answered.Out << answered.Err;
    // Sent once the run had ended, before the program did.
    EXPECT_EQ(Ask("SELECT station || ':' || outcome || ':' || coalesce(item::text, 'no item') || "
                  "':' || (record->>'firmware_sha256' = firmware_sha256) FROM ostra.runs"),
              "line-2:ok:no item:true");

    // Unreachable: the run goes as well, and its record waits in the machine ledger.
    env["OSTRA_DATABASE"] = "postgresql:///nowhere?host=/nonexistent&user=station_a";
    const ProcessResult unanswered = RunProcess(program, env);
    ASSERT_EQ(unanswered.ExitCode, 0) << unanswered.Out << unanswered.Err;
    EXPECT_THAT(unanswered.Out + unanswered.Err, Not(HasSubstr("not queued")));
    // Only the first run's record has arrived. The count becomes 2 after the sync, which shows
    // that the second record was kept and then sent once.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs"), "1");
    const ProcessResult sync =
        Cli({"database", "sync", "--ledger", (dir / "a.sqlite").string()}, "station_a");
    ASSERT_EQ(sync.ExitCode, 0) << sync.Err;
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs WHERE station = 'line-2' AND outcome = 'ok'"),
              "2");
}

}  // namespace
}  // namespace ostra::test
