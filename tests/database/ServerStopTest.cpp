// The database server itself stopped for ten seconds (pg_ctl stop -m fast, then started again)
// while two stations program five boards each from one series: each finishes the board it is
// on, starts no new one and says why on its port's line, then goes on by itself; nothing is lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/CliProcess.h"
#include "database/DatabaseFixture.h"
#include "ledger/posix/SqliteDatabase.h"
#include "support/SerialCatalog.h"
#include "support/SimProcess.h"

namespace ostra::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Clock = std::chrono::system_clock;

constexpr int kBoards = 5;
constexpr auto kServerDown = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);

class ServerStopTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        WriteSerialCatalog(catalog, {.Store = "database"});
    }

    std::filesystem::path LedgerOf(const std::string& login) const {
        return dir / (login + ".sqlite");
    }

    std::unique_ptr<CliProcess> Station(const std::string& login, const SimProcess& sim) const {
        return std::make_unique<CliProcess>(
            std::vector<std::string>{"station", "--port", sim.Path(), "--item", "1", "--catalog",
                                     catalog.string(), "--ledger", LedgerOf(login).string(),
                                     "--boards", std::to_string(kBoards), "--station",
                                     login + "-pc"},
            folders.Data.string(),
            std::map<std::string, std::string>{{"OSTRA_CONF", "/nonexistent/ostra.conf"},
                                               {"OSTRA_DATABASE", Uri(login)}});
    }

    // The station's board is under way past its reservation: the database has the number, not
    // yet the run's record. Only then may the database go without costing the board.
    bool PastItsReservation(ledger::PgConnection& owner, const std::string& login) const {
        return owner
            .Query(
                "SELECT (SELECT count(*) FROM ostra.events WHERE login = $1 AND event = "
                "'reserved') > (SELECT count(*) FROM ostra.runs WHERE login = $1) AND (SELECT "
                "count(*) FROM ostra.runs) >= 2",
                {login})
            .Bool(0, 0);
    }

    // Holds the station's machine ledger (another program's write would hold it the same way):
    // the station waits at its next step of the ledger, here one after the reservation.
    std::unique_ptr<ledger::SqliteDatabase> HoldAfterItsReservation(const std::string& login) {
        ledger::PgConnection owner(Uri("postgres"));
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (!PastItsReservation(owner, login)) {
            if (Clock::now() > giveUp) {
                ADD_FAILURE() << login << " never got past a reservation";
                return nullptr;
            }
            std::this_thread::sleep_for(kPoll);
        }
        auto held = std::make_unique<ledger::SqliteDatabase>(LedgerOf(login), 30000);
        held->Execute("BEGIN IMMEDIATE");
        return held;
    }

    static double Seconds(Clock::time_point at) {
        return std::chrono::duration<double>(at.time_since_epoch()).count();
    }

    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
    std::filesystem::path catalog = dir / "ostra.INI";
};

TEST_F(ServerStopTest, two_stations_hold_while_the_server_is_down_then_go_on_and_lose_nothing) {
    SimProcess simA(
        {"--chip", "ATmega644P", "--boards", std::to_string(kBoards), "--swap-gap", "100"});
    SimProcess simB(
        {"--chip", "ATmega644P", "--boards", std::to_string(kBoards), "--swap-gap", "100"});
    const std::unique_ptr<CliProcess> a = Station("station_a", simA);
    const std::unique_ptr<CliProcess> b = Station("station_b", simB);

    // Both in the middle of a board, then the server goes down.
    std::unique_ptr<ledger::SqliteDatabase> heldA = HoldAfterItsReservation("station_a");
    std::unique_ptr<ledger::SqliteDatabase> heldB = HoldAfterItsReservation("station_b");
    ASSERT_TRUE(heldA && heldB);
    const Clock::time_point stopped = Clock::now();
    Cluster().Stop();
    heldA->Execute("ROLLBACK");
    heldB->Execute("ROLLBACK");
    // Each says why on its port's line once its board is done.
    EXPECT_TRUE(a->WaitForText(simA.Path() + ": waiting for the database: ")) << a->Output();
    EXPECT_TRUE(b->WaitForText(simB.Path() + ": waiting for the database: ")) << b->Output();
    std::this_thread::sleep_until(stopped + kServerDown);
    const Clock::time_point restarted = Clock::now();
    Cluster().Start();

    EXPECT_EQ(a->Finish(), 0) << a->Output();
    EXPECT_EQ(b->Finish(), 0) << b->Output();
    const std::string done = std::to_string(kBoards) + " programmed, 0 failed";
    EXPECT_THAT(OutputLines(a->Output()), Contains(done)) << a->Output();
    EXPECT_THAT(OutputLines(b->Output()), Contains(done)) << b->Output();

    // Ten boards, ten numbers, ten records; no board was started while the server was down.
    EXPECT_EQ(Ask("SELECT count(DISTINCT number) FROM ostra.numbers WHERE state = 'committed'"),
              "10");
    EXPECT_EQ(Ask("SELECT count(*) || ' ' || count(DISTINCT serial) FROM ostra.runs WHERE "
                  "outcome = 'ok'"),
              "10 10");
    EXPECT_EQ(Ask("SELECT string_agg(station || ':' || n, ',' ORDER BY station) FROM (SELECT "
                  "station, count(*) AS n FROM ostra.runs GROUP BY station) AS s"),
              "station_a-pc:5,station_b-pc:5");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs WHERE start > to_timestamp($1) AND start < "
                  "to_timestamp($2)",
                  {std::to_string(Seconds(stopped)), std::to_string(Seconds(restarted))}),
              "0");
    // The quality engineer's report from the database says so too.
    const ProcessResult report = RunCli({"report", "yield", "--by", "station", "--json"},
                                        {{"OSTRA_DATABASE", Uri("report_r")}});
    ASSERT_EQ(report.ExitCode, 0) << report.Err;
    const nlohmann::json yield = nlohmann::json::parse(report.Out);
    ASSERT_EQ(yield.size(), 2u) << yield.dump();
    for (std::size_t i = 0; i < yield.size(); ++i) {
        EXPECT_EQ(yield[i]["group"], i == 0 ? "station_a-pc" : "station_b-pc") << yield.dump();
        EXPECT_EQ(yield[i]["boards"], kBoards) << yield.dump();
        EXPECT_EQ(yield[i]["programmed"], kBoards) << yield.dump();
        EXPECT_EQ(yield[i]["failed"], 0) << yield.dump();
    }
    // Their leases went back as the stations ended: every number handed out is accounted for.
    EXPECT_EQ(Ask("SELECT string_agg(state || ':' || n, ',' ORDER BY state) FROM (SELECT state, "
                  "count(*) AS n FROM ostra.numbers GROUP BY state) AS s"),
              "committed:10,void:90");
    EXPECT_EQ(Ask("SELECT mark - first + 1 FROM ostra.series WHERE counter = 'boards'"), "100");
}

}  // namespace
}  // namespace ostra::test
