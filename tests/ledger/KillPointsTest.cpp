// Runs killed anywhere (after any byte to the programmer, around every ledger step) and boards
// taken up again by the next run: the ledger still accounts for every number, no number is on
// two boards, and a number in doubt that its board holds is settled by the run that reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <thread>

#include "ledger/SerialLedger.h"
#include "platform/HostName.h"
#include "programmer/ChipTable.h"
#include "programmer/HexWriter.h"
#include "support/KeptBoards.h"
#include "support/SerialCatalog.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kCounter = "kills";
constexpr uint64_t kFirst = 1000;
constexpr uint32_t kSerialAddress = 0x10;
constexpr int kKilledTogether = 4;
constexpr int kExitKilled = 128 + SIGKILL;

using Board = KeptBoard;

class KillPointsTest : public ::testing::Test {
  protected:
    KillPointsTest() {
        const ChipInfo* chip = FindChipByName("ATmega48");
        flashSize_ = static_cast<std::size_t>(chip->FlashSize);
        eepromSize_ = static_cast<std::size_t>(chip->EepromSize);
        WriteSerialCatalog(catalog, {ThisHostName(), kCounter, kFirst, 999999, "ATmega48", 2048});
    }

    static std::unique_ptr<SimProcess> Serve(const Board& board,
                                             std::vector<std::string> more = {}) {
        return ServeKeptBoard(board, "ATmega48", std::move(more));
    }

    ProcessResult Run(const std::string& program, std::vector<std::string> args,
                      std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), program);
        env.insert(folders.Environment.begin(), folders.Environment.end());
        return RunProcess(args, env);
    }

    std::vector<std::string> ProgramArgs(const std::vector<std::string>& ports) const {
        std::vector<std::string> args = {"program",       "--item",         "1",
                                         "--catalog",     catalog.string(), "--ledger",
                                         ledger.string(), "--quiet"};
        for (const std::string& port : ports) {
            args.insert(args.end(), {"--port", port});
        }
        return args;
    }

    // The next run on a board left by a killed one. Bytes torn in the middle of the layout are
    // no number: that board gets a new one on purpose, as its operator would give it.
    void RunAgain(const std::string& port, const Board& board) {
        ProcessResult again = Run(OSTRA_CLI_PATH, ProgramArgs({port}));
        if (again.ExitCode != 0 &&
            again.Err.find("the eeprom holds no valid serial number") != std::string::npos) {
            ++tornLayouts_;
            std::vector<std::string> args = ProgramArgs({port});
            args.push_back("--new-serial");
            again = Run(OSTRA_CLI_PATH, args);
        }
        EXPECT_EQ(again.ExitCode, 0) << "after " << board.KillAt << ":\n" << again.Out << again.Err;
    }

    // The number a kept board's EEPROM holds, if its layout reads as one.
    std::optional<uint64_t> NumberOn(const Board& board) const {
        const std::vector<uint8_t> kept = KeptBoardBytes(board);
        if (kept.size() < flashSize_ + eepromSize_) {
            ADD_FAILURE() << "no board kept in " << board.Folder;
            return std::nullopt;
        }
        return NumberInEeprom(kept, flashSize_, kSerialAddress);
    }

    nlohmann::json Summary() {
        const ProcessResult serials =
            Run(OSTRA_CLI_PATH, {"serials", "--ledger", ledger.string(), "--json"});
        EXPECT_EQ(serials.ExitCode, 0) << serials.Err;
        const nlohmann::json all = nlohmann::json::parse(serials.Out);
        EXPECT_EQ(all.size(), 1u) << serials.Out;
        return all.at(0);
    }

    static void ExpectAccountsAgree(const nlohmann::json& summary) {
        EXPECT_EQ(summary["issued"].get<uint64_t>(),
                  summary["reserved"].get<uint64_t>() + summary["written"].get<uint64_t>() +
                      summary["committed"].get<uint64_t>() + summary["in_doubt"].get<uint64_t>() +
                      summary["void"].get<uint64_t>())
            << summary.dump();
        EXPECT_EQ(summary["issued"].get<uint64_t>(),
                  summary["next"].get<uint64_t>() - kFirst - summary["found"].get<uint64_t>())
            << summary.dump();
    }

    // Every board holds a number of its own, and none that the ledger still has in doubt.
    void ExpectBoardsAccountedFor(const std::vector<Board>& boards) {
        std::map<uint64_t, std::string> onBoards;
        for (const Board& board : boards) {
            const std::optional<uint64_t> number = NumberOn(board);
            if (!number) {
                ADD_FAILURE() << "the board killed at " << board.KillAt << " holds no number";
                continue;
            }
            const auto [at, added] = onBoards.emplace(*number, board.KillAt);
            EXPECT_TRUE(added) << *number << " is on the boards killed at " << at->second << " and "
                               << board.KillAt;
        }
        // A board's number may be kept again later; what it was settled as comes before that.
        const std::unique_ptr<ledger::SerialLedger> opened = ledger::OpenMachineLedger(ledger);
        for (const auto& [number, killAt] : onBoards) {
            std::optional<ledger::SerialEvent> settled;
            for (const ledger::LedgerEntry& entry : opened->History(kCounter, number)) {
                if (entry.Event != ledger::SerialEvent::kKept) {
                    settled = entry.Event;
                }
            }
            ASSERT_TRUE(settled.has_value()) << number << " has no history";
            EXPECT_EQ(ledger::EventName(*settled), "committed")
                << number << " (killed at " << killAt << ") is on its board";
        }
    }

    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
    std::filesystem::path catalog = dir / "ostra.INI";
    std::filesystem::path ledger = dir / "ledger.sqlite";
    std::size_t flashSize_ = 0;
    std::size_t eepromSize_ = 0;
    int tornLayouts_ = 0;
};

TEST_F(KillPointsTest, runs_killed_anywhere_leave_every_number_accounted_for) {
    // A whole run's length on the wire, from one run nobody kills.
    std::vector<Board> boards{{dir / "boards" / "whole", "nowhere"}};
    uint64_t wholeRun = 0;
    {
        const std::unique_ptr<SimProcess> sim = Serve(boards.front());
        const std::filesystem::path sent = dir / "sent";
        const ProcessResult whole = Run(OSTRA_KILLABLE_CLI_PATH, ProgramArgs({sim->Path()}),
                                        {{"OSTRA_SENT_BYTES", sent.string()}});
        ASSERT_EQ(whole.ExitCode, 0) << whole.Out << whole.Err;
        std::ifstream(sent) >> wholeRun;
        ASSERT_GT(wholeRun, 1000u);
    }

    // 50 byte counts from one seed, one in each fiftieth of the run, and both sides of every
    // ledger step.
    std::vector<std::string> killPoints = ByteKillPoints(wholeRun, 50, 20261218);
    for (const char* step : {"reserve", "backup", "erase", "written", "commit", "record"}) {
        killPoints.push_back(std::string("before:") + step);
        killPoints.push_back(std::string("after:") + step);
    }

    for (std::size_t start = 0; start < killPoints.size(); start += kKilledTogether) {
        std::vector<Board> together;
        for (std::size_t i = start; i < std::min(killPoints.size(), start + kKilledTogether); ++i) {
            together.push_back({dir / "boards" / std::to_string(i), killPoints[i]});
        }
        // Four killed runs side by side, each on a new board of its own.
        {
            std::vector<std::unique_ptr<SimProcess>> sims;
            for (const Board& board : together) {
                sims.push_back(Serve(board));
            }
            std::vector<ProcessResult> killed(together.size());
            std::vector<std::thread> runs;
            for (std::size_t i = 0; i < together.size(); ++i) {
                runs.emplace_back([&, i] {
                    killed[i] = Run(OSTRA_KILLABLE_CLI_PATH, ProgramArgs({sims[i]->Path()}),
                                    {{"OSTRA_KILL_AT", together[i].KillAt}});
                });
            }
            for (std::thread& run : runs) {
                run.join();
            }
            for (std::size_t i = 0; i < together.size(); ++i) {
                EXPECT_EQ(killed[i].ExitCode, kExitKilled)
                    << together[i].KillAt << " was never reached:\n"
                    << killed[i].Out << killed[i].Err;
            }
        }
        // The same boards, on simulators started again, each taken up by a new run.
        {
            std::vector<std::unique_ptr<SimProcess>> sims;
            for (const Board& board : together) {
                sims.push_back(Serve(board));
            }
            std::vector<std::thread> runs;
            for (std::size_t i = 0; i < together.size(); ++i) {
                runs.emplace_back([&, i] { RunAgain(sims[i]->Path(), together[i]); });
            }
            for (std::thread& run : runs) {
                run.join();
            }
        }
        boards.insert(boards.end(), together.begin(), together.end());
    }

    const nlohmann::json summary = Summary();
    ExpectAccountsAgree(summary);
    // Every run is over: nothing is left reserved or written, and the killed ones left doubt.
    EXPECT_EQ(summary["reserved"], 0) << summary.dump();
    EXPECT_EQ(summary["written"], 0) << summary.dump();
    EXPECT_GT(summary["in_doubt"].get<uint64_t>(), 0u) << summary.dump();
    ExpectBoardsAccountedFor(boards);
    RecordProperty("summary", summary.dump());
    RecordProperty("torn_layouts", tornLayouts_);
}

TEST_F(KillPointsTest, two_processes_of_four_ports_on_one_series_give_eight_boards_eight_numbers) {
    std::vector<Board> boards;
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int i = 0; i < 2 * kKilledTogether; ++i) {
        boards.push_back({dir / "boards" / std::to_string(i), "nowhere"});
        sims.push_back(Serve(boards.back()));
    }
    ProcessResult results[2];
    {
        std::vector<std::thread> runs;
        for (int process = 0; process < 2; ++process) {
            std::vector<std::string> ports;
            for (int i = 0; i < kKilledTogether; ++i) {
                ports.push_back(sims[process * kKilledTogether + i]->Path());
            }
            runs.emplace_back([&, process, ports] {
                results[process] = Run(OSTRA_CLI_PATH, ProgramArgs(ports));
            });
        }
        for (std::thread& run : runs) {
            run.join();
        }
    }
    for (const ProcessResult& result : results) {
        ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    }
    sims.clear();  // the boards are kept

    const nlohmann::json summary = Summary();
    ExpectAccountsAgree(summary);
    EXPECT_EQ(summary["issued"], 8) << summary.dump();
    EXPECT_EQ(summary["committed"], 8) << summary.dump();
    EXPECT_EQ(summary["next"], kFirst + 8) << summary.dump();
    ExpectBoardsAccountedFor(boards);
}

// Where one run killed at a ledger step leaves its board, its number and its record.
struct StepCase {
    const char* KillAt;
    bool Reserved;     // the run's number was handed out
    bool Erased;       // the erase reached the board
    bool Numbered;     // the board holds the run's number
    const char* Then;  // the number's state once the ledger is opened again
    bool Written;      // the ledger knows its layout verified on the board
    bool Recorded;     // the run log has the run
};

void PrintTo(const StepCase& step, std::ostream* out) {
    *out << step.KillAt;
}

class KillStepTest : public KillPointsTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(KillStepTest, a_run_killed_at_a_step_stops_exactly_there) {
    const StepCase& step = GetParam();
    // The board comes with a flash of its own, so that the erase shows beyond the firmware.
    const std::vector<uint8_t> old(4096, 0x55);
    WriteIntelHexFile((dir / "old.hex").string(), old.data(), old.size());
    const Board board{dir / "board", step.KillAt};
    {
        const std::unique_ptr<SimProcess> sim =
            Serve(board, {"--flash", (dir / "old.hex").string()});
        const ProcessResult killed = Run(OSTRA_KILLABLE_CLI_PATH, ProgramArgs({sim->Path()}),
                                         {{"OSTRA_KILL_AT", step.KillAt}});
        ASSERT_EQ(killed.ExitCode, kExitKilled) << killed.Out << killed.Err;
    }
    const std::vector<uint8_t> kept = KeptBoardBytes(board);
    ASSERT_GE(kept.size(), flashSize_);
    EXPECT_EQ(kept[flashSize_ - 1], step.Erased ? 0xFF : 0x55);
    EXPECT_EQ(NumberOn(board), step.Numbered ? std::optional<uint64_t>(kFirst) : std::nullopt);

    const nlohmann::json summary = Summary();
    ExpectAccountsAgree(summary);
    EXPECT_EQ(summary["issued"], step.Reserved ? 1 : 0) << summary.dump();
    if (step.Reserved) {
        const std::unique_ptr<ledger::SerialLedger> opened = ledger::OpenMachineLedger(ledger);
        const std::vector<ledger::LedgerEntry> history = opened->History(kCounter, kFirst);
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(ledger::EventName(history.back().Event), step.Then);
        EXPECT_EQ(history.back().Written || std::any_of(history.begin(), history.end(),
                                                        [](const ledger::LedgerEntry& entry) {
                                                            return entry.Event ==
                                                                   ledger::SerialEvent::kWritten;
                                                        }),
                  step.Written);
    }
    const ProcessResult records = Run(OSTRA_CLI_PATH, {"history", "--json"});
    EXPECT_EQ(OutputLines(records.Out).size(), step.Recorded ? 1u : 0u) << records.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KillStepTest,
    ::testing::Values(StepCase{"before:reserve", false, false, false, "", false, false},
                      StepCase{"after:reserve", true, false, false, "in_doubt", false, false},
                      StepCase{"before:backup", true, false, false, "in_doubt", false, false},
                      StepCase{"after:backup", true, false, false, "in_doubt", false, false},
                      StepCase{"before:erase", true, false, false, "in_doubt", false, false},
                      StepCase{"after:erase", true, true, false, "in_doubt", false, false},
                      StepCase{"before:written", true, true, true, "in_doubt", false, false},
                      StepCase{"after:written", true, true, true, "in_doubt", true, false},
                      StepCase{"before:commit", true, true, true, "in_doubt", true, false},
                      StepCase{"after:commit", true, true, true, "committed", true, false},
                      StepCase{"before:record", true, true, true, "committed", true, false},
                      StepCase{"after:record", true, true, true, "committed", true, true}),
    [](const ::testing::TestParamInfo<StepCase>& info) {
        std::string name = info.param.KillAt;
        std::replace(name.begin(), name.end(), ':', '_');
        return name;
    });

}  // namespace
}  // namespace ostra::test
