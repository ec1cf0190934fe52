// Program runs on a series kept in the shared database, killed (SIGKILL) at points one seed
// chooses: both sides of the reservation, after the erase, after the layout verified, before the
// commit, before the record, and byte counts across the run. Two stations run boards side by
// side, each board then taken up again by a new run at its station. The database's ledger still
// accounts for every number, no number is on two boards, and every number in doubt is one that
// no board holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "database/DatabaseFixture.h"
#include "programmer/ChipTable.h"
#include "support/KeptBoards.h"
#include "support/SerialCatalog.h"

namespace ostra::test {
namespace {

constexpr uint64_t kSeed = 20261219;
constexpr uint32_t kSerialAddress = 0x10;
constexpr std::size_t kKilledTogether = 5;
constexpr int kExitKilled = 128 + SIGKILL;

// A board, the station that programs it, and where its first run dies.
struct StationBoard {
    KeptBoard Board;
    std::string Station;  // its database login; its machine ledger is <login>.sqlite
};

class DatabaseKillPointsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        WriteSerialCatalog(catalog, {"database", "kills", 1000, 999999, "ATmega48", 2048});
        std::filesystem::create_directories(dir / "ports");
    }

    // The board's line under a name of its own, so that the database's events tell which run
    // was the killed one.
    std::string PortFor(const SimProcess& sim, const std::string& name) const {
        const std::filesystem::path link = dir / "ports" / name;
        std::filesystem::remove(link);
        std::filesystem::create_symlink(sim.Path(), link);
        return link.string();
    }

    // A program of ostra-cli's as the station, with the database at its login.
    ProcessResult AsStation(const std::string& station, std::vector<std::string> args,
                            std::map<std::string, std::string> env = {}) const {
        env.insert(folders.Environment.begin(), folders.Environment.end());
        env["OSTRA_CONF"] = "/nonexistent/ostra.conf";
        env["OSTRA_DATABASE"] = Uri(station);
        args.insert(args.end(), {"--ledger", (dir / (station + ".sqlite")).string()});
        return RunProcess(args, env);
    }

    ProcessResult Program(const std::string& program, const std::string& station,
                          const std::string& port, std::map<std::string, std::string> env,
                          const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {
            program,          "program",   "--port",        port,     "--item", "1", "--catalog",
            catalog.string(), "--station", station + "-pc", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        return AsStation(station, args, std::move(env));
    }

    // The next run on a board left by a killed one. Bytes torn in the middle of the layout are
    // no number: that board gets a new one on purpose, as its operator would give it.
    void RunAgain(const StationBoard& board, const std::string& port) {
        ProcessResult again = Program(OSTRA_CLI_PATH, board.Station, port, {});
        if (again.ExitCode != 0 &&
            again.Err.find("the eeprom holds no valid serial number") != std::string::npos) {
            again = Program(OSTRA_CLI_PATH, board.Station, port, {}, {"--new-serial"});
        }
        EXPECT_EQ(again.ExitCode, 0) << "after " << board.Board.KillAt << ":\n"
                                     << again.Out << again.Err;
    }

    // Each board's run at once, on a simulator of its own; the runs' results.
    template <typename RunOne>
    void Side(const std::vector<StationBoard>& boards, RunOne runOne) {
        std::vector<std::unique_ptr<SimProcess>> sims;
        for (const StationBoard& board : boards) {
            sims.push_back(ServeKeptBoard(board.Board, "ATmega48"));
        }
        std::vector<std::thread> runs;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            runs.emplace_back([&, i] { runOne(boards[i], *sims[i]); });
        }
        for (std::thread& run : runs) {
            run.join();
        }
    }

    std::optional<uint64_t> NumberOn(const KeptBoard& board) const {
        const ChipInfo* chip = FindChipByName("ATmega48");
        return NumberInEeprom(KeptBoardBytes(board), static_cast<std::size_t>(chip->FlashSize),
                              kSerialAddress);
    }

    std::set<uint64_t> Numbers(const std::string& sql) const {
        std::set<uint64_t> numbers;
        ledger::PgConnection owner(Uri("postgres"));
        const ledger::PgResult rows = owner.Query(sql);
        for (std::size_t row = 0; row < rows.Rows.size(); ++row) {
            numbers.insert(static_cast<uint64_t>(rows.Int(row, 0)));
        }
        return numbers;
    }

    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
    std::filesystem::path catalog = dir / "ostra.INI";
};

TEST_F(DatabaseKillPointsTest, runs_killed_at_chosen_points_leave_every_number_accounted_for) {
    // A whole run's length on the wire, from one run nobody kills.
    std::vector<StationBoard> boards{{{dir / "boards" / "whole", "nowhere"}, "station_a"}};
    uint64_t wholeRun = 0;
    Side(boards, [&](const StationBoard& board, const SimProcess& sim) {
        const std::filesystem::path sent = dir / "sent";
        const ProcessResult whole =
            Program(OSTRA_KILLABLE_CLI_PATH, board.Station, PortFor(sim, "whole"),
                    {{"OSTRA_SENT_BYTES", sent.string()}});
        ASSERT_EQ(whole.ExitCode, 0) << whole.Out << whole.Err;
        std::ifstream(sent) >> wholeRun;
    });
    ASSERT_GT(wholeRun, 1000u);

    // The steps around the database's calls and a few byte counts, dealt to the boards of the
    // two stations in an order the seed draws.
    std::vector<std::string> points = {"before:reserve", "after:reserve", "after:erase",
                                       "after:written",  "before:commit", "before:record"};
    for (const std::string& bytes : ByteKillPoints(wholeRun, 4, kSeed)) {
        points.push_back(bytes);
    }
    std::shuffle(points.begin(), points.end(), std::mt19937_64(kSeed));

    for (std::size_t start = 0; start < points.size(); start += kKilledTogether) {
        std::vector<StationBoard> together;
        for (std::size_t i = start; i < std::min(points.size(), start + kKilledTogether); ++i) {
            together.push_back({{dir / "boards" / std::to_string(i), points[i]},
                                i % 2 == 0 ? "station_a" : "station_b"});
        }
        Side(together, [&](const StationBoard& board, const SimProcess& sim) {
            const ProcessResult killed =
                Program(OSTRA_KILLABLE_CLI_PATH, board.Station,
                        PortFor(sim, "killed-" + board.Board.Folder.filename().string()),
                        {{"OSTRA_KILL_AT", board.Board.KillAt}});
            EXPECT_EQ(killed.ExitCode, kExitKilled) << board.Board.KillAt << " was never reached:\n"
                                                    << killed.Out << killed.Err;
        });
        Side(together, [&](const StationBoard& board, const SimProcess& sim) {
            RunAgain(board, PortFor(sim, "again-" + board.Board.Folder.filename().string()));
        });
        boards.insert(boards.end(), together.begin(), together.end());
    }

    // Nothing waits at either station: every word reached the database as the runs went.
    for (const char* station : {"station_a", "station_b"}) {
        const ProcessResult sync = AsStation(station, {OSTRA_CLI_PATH, "database", "sync"});
        ASSERT_EQ(sync.ExitCode, 0) << sync.Out << sync.Err;
        EXPECT_EQ(sync.Out, "sent 0 waiting events and run records to the database\n");
    }
    const ProcessResult serials = AsStation("station_a", {OSTRA_CLI_PATH, "serials", "--json"});
    ASSERT_EQ(serials.ExitCode, 0) << serials.Err;
    const nlohmann::json series = nlohmann::json::parse(serials.Out).at(0);
    EXPECT_EQ(series["issued"], series["leased"].get<int>() + series["reserved"].get<int>() +
                                    series["written"].get<int>() + series["committed"].get<int>() +
                                    series["in_doubt"].get<int>() + series["void"].get<int>())
        << series.dump();
    EXPECT_EQ(series["reserved"], 0) << series.dump();
    EXPECT_EQ(series["written"], 0) << series.dump();

    // Every board holds a number of its own, committed by the run that read or wrote it last.
    std::map<uint64_t, std::string> onBoards;
    for (const StationBoard& board : boards) {
        const std::optional<uint64_t> number = NumberOn(board.Board);
        if (!number) {
            ADD_FAILURE() << "the board killed at " << board.Board.KillAt << " holds no number";
            continue;
        }
        const auto [at, added] = onBoards.emplace(*number, board.Board.KillAt);
        EXPECT_TRUE(added) << *number << " is on the boards killed at " << at->second << " and "
                           << board.Board.KillAt;
        EXPECT_EQ(Ask("SELECT state FROM ostra.numbers WHERE counter = 'kills' AND number = $1",
                      {std::to_string(*number)}),
                  "committed")
            << *number << " (killed at " << board.Board.KillAt << ") is on its board";
    }
    EXPECT_EQ(Numbers("SELECT number FROM ostra.events WHERE event = 'reserved' GROUP BY number "
                      "HAVING count(*) > 1"),
              std::set<uint64_t>{});
    // In doubt: exactly the killed runs' numbers that no board holds.
    std::set<uint64_t> expected;
    for (uint64_t number : Numbers("SELECT number FROM ostra.events WHERE event = 'reserved' AND "
                                   "port LIKE '%/killed-%'")) {
        if (!onBoards.contains(number)) {
            expected.insert(number);
        }
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Numbers("SELECT number FROM ostra.numbers WHERE state = 'in_doubt'"), expected);
    RecordProperty("summary", series.dump());
}

}  // namespace
}  // namespace ostra::test
