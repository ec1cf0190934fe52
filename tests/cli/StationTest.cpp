// The station: board after board on in-process ports of the virtual clock, and ostra-cli
// waiting for the boards that ostra-sim serves on a pseudo-terminal, each taken away a while
// after the host is done with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <sstream>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/Station.h"
#include "programmer/HexWriter.h"
#include "programming/PortsByName.h"
#include "sim/BoardLine.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// A catalog whose item 1 is an 8 KiB firmware for the ATmega644P.
std::string WriteCatalog(const TempDir& dir) {
    std::vector<uint8_t> firmware(8192, 0x3C);
    std::filesystem::create_directory(dir / "Firmware");
    WriteIntelHexFile((dir / "Firmware" / "board.hex").string(), firmware.data(), firmware.size());
    WriteFileText(dir / "ostra.INI",
                  "[VERSION]\nInfo_1=Station test\n\n[ITEM_1]\nNAME=Board\nFirmware=board.hex\n"
                  "Processor_1=ATmega644P\n");
    return (dir / "ostra.INI").string();
}

std::vector<std::string> LinesWith(const std::string& output, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : OutputLines(output)) {
        if (line.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A catalog whose item 1 is a 2 KiB firmware for the ATmega48.
std::string WriteSmallCatalog(const TempDir& dir) {
    std::vector<uint8_t> firmware(2048, 0x5A);
    std::filesystem::create_directory(dir / "Firmware");
    WriteIntelHexFile((dir / "Firmware" / "small.hex").string(), firmware.data(), firmware.size());
    WriteFileText(dir / "ostra.INI",
                  "[VERSION]\nInfo_1=Station test\n\n[ITEM_1]\nNAME=Board\nFirmware=small.hex\n"
                  "Processor_1=ATmega48\n");
    return (dir / "ostra.INI").string();
}

// A station on in-process ports, each with its line of boards; all waits on virtual time.
struct InProcessStation {
    InProcessStation(const std::vector<std::string>& names, const sim::BoardLineOptions& line,
                     int boards) {
        for (const std::string& name : names) {
            ports.Simulators().LineUpBoards(name, line);
        }
        options.Program.Ports = names;
        options.Program.Item = 1;
        options.Program.Catalog = WriteSmallCatalog(dir);
        options.Boards = boards;
        options.BackupFolder = dir / "backups";
        options.RecordFile = dir / "runs.jsonl";
        // A station that never sees the boards it waits for gives up after an hour of the
        // line's time, instead of waiting for ever; each port reads only its own clock.
        options.GiveUp = [this](std::size_t port) {
            return ports.Simulators().Clock(options.Program.Ports[port]).Microseconds >
                   3'600'000'000ULL;
        };
    }
    int Run() { return cli::RunStation(ports, options, {log, status, errors, false}); }
    const std::map<int, int>& Erases(const std::string& name) {
        return ports.Simulators().Boards(name)->Erases();
    }

    TempDir dir;
    PortsByName ports;
    cli::StationOptions options;
    std::ostringstream log, status, errors;
};

// Each of the boards erased once: none missed, none programmed twice.
std::map<int, int> EachOnce(int boards) {
    std::map<int, int> erases;
    for (int board = 1; board <= boards; ++board) {
        erases[board] = 1;
    }
    return erases;
}

TEST(StationTest, two_ports_program_twenty_boards_each_once_however_short_the_swap) {
    for (int gap : {500, 0}) {
        SCOPED_TRACE("swap gap " + std::to_string(gap) + " ms");
        sim::BoardLineOptions line;
        line.Boards = 10;
        line.SwapGap = std::chrono::milliseconds(gap);
        // Longer than a try for a board takes: a station that looked for the next board
        // before the last one went would program it again.
        line.BoardStays = std::chrono::milliseconds(1500);
        InProcessStation station({"SIM-1:ATmega48", "SIM-2:ATmega48"}, line, 20);

        EXPECT_EQ(station.Run(), 0) << station.log.str() << station.errors.str();
        EXPECT_EQ(station.Erases("SIM-1:ATmega48"), EachOnce(10)) << station.log.str();
        EXPECT_EQ(station.Erases("SIM-2:ATmega48"), EachOnce(10)) << station.log.str();
        EXPECT_EQ(LinesWith(station.log.str(), "  ATmega48  programmed  ").size(), 20u);
        EXPECT_THAT(OutputLines(station.log.str()), Contains("20 programmed, 0 failed"));
    }
}

TEST(StationTest, a_failed_board_is_gone_once_no_chip_answers_and_the_next_is_programmed) {
    sim::BoardLineOptions line;
    line.Boards = 3;
    // Longer than the first try on a dead line takes (its time-outs, 2.6 s).
    line.SwapGap = std::chrono::milliseconds(5000);
    line.DeadAfter = {{2, 1500}};
    InProcessStation station({"SIM-1:ATmega48"}, line, 3);

    EXPECT_EQ(station.Run(), 1) << station.log.str();
    EXPECT_EQ(station.Erases("SIM-1:ATmega48"), EachOnce(3)) << station.log.str();
    const std::vector<std::string> boards = LinesWith(station.log.str(), "  SIM-1:ATmega48  ");
    ASSERT_EQ(boards.size(), 3u) << station.log.str();
    EXPECT_THAT(boards[1], HasSubstr("  failed  "));
    EXPECT_THAT(OutputLines(station.log.str()), Contains("2 programmed, 1 failed"));
}

TEST(StationTest, a_board_pulled_in_the_middle_is_reported_its_backup_kept_and_the_next_done) {
    TempDir dir;
    const std::string catalog = WriteCatalog(dir);
    // The second board's line goes dead in its flash write, after its EEPROM was saved. The
    // station's first try on it then waits for the dead line's time-outs (2.6 s); the gap is
    // longer, so that the next try finds no chip.
    SimProcess sim({"--chip", "ATmega644P", "--boards", "3", "--swap-gap", "4000",
                    "--board-dead-after", "2:3000"});
    CliProcess cli(
        {"station", "--item", "1", "--catalog", catalog, "--port", sim.Path(), "--boards", "3"},
        (dir / "data").string());

    EXPECT_EQ(cli.Finish(), 1) << cli.Output();
    const std::vector<std::string> boards = LinesWith(cli.Output(), "  " + sim.Path() + "  ");
    ASSERT_EQ(boards.size(), 3u) << cli.Output();
    EXPECT_THAT(boards[0], HasSubstr("  ATmega644P  programmed  "));
    EXPECT_THAT(boards[1], HasSubstr("  ATmega644P  failed  "));
    EXPECT_THAT(boards[2], HasSubstr("  ATmega644P  programmed  "));
    const std::string kept = "eeprom backup kept in ";
    const std::size_t at = boards[1].find(kept);
    ASSERT_NE(at, std::string::npos) << boards[1];
    EXPECT_TRUE(std::filesystem::exists(boards[1].substr(at + kept.size()))) << boards[1];
    EXPECT_THAT(OutputLines(cli.Output()), Contains("2 programmed, 1 failed"));
}

TEST(StationTest, boards_counted_over_all_ports_together) {
    TempDir dir;
    const std::string catalog = WriteCatalog(dir);
    // A short gap: a board taken off is seen by its signature, not by the next try.
    SimProcess first({"--chip", "ATmega644P", "--boards", "5", "--swap-gap", "100"});
    SimProcess second({"--chip", "ATmega644P", "--boards", "5", "--swap-gap", "100"});
    CliProcess cli({"station", "--item", "1", "--catalog", catalog, "--port", first.Path(),
                    "--port", second.Path(), "--boards", "3"},
                   (dir / "data").string());

    EXPECT_EQ(cli.Finish(), 0) << cli.Output();
    EXPECT_EQ(LinesWith(cli.Output(), "  programmed  ").size(), 3u) << cli.Output();
    EXPECT_THAT(OutputLines(cli.Output()), Contains("3 programmed, 0 failed"));
}

TEST(StationTest, ctrl_c_ends_a_station_that_waits_for_a_board) {
    TempDir dir;
    const std::string catalog = WriteCatalog(dir);
    // The second board's chip never answers: the station waits for it until Ctrl-C.
    SimProcess sim(
        {"--chip", "ATmega644P", "--boards", "2", "--swap-gap", "2000", "--mute-board", "2"});
    CliProcess cli({"station", "--item", "1", "--catalog", catalog, "--port", sim.Path()},
                   (dir / "data").string());

    ASSERT_TRUE(cli.WaitForText("  ATmega644P  programmed  ")) << cli.Output();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Finish(), 0) << cli.Output();
    EXPECT_THAT(OutputLines(cli.Output()), Contains("1 programmed, 0 failed"));
}

TEST(StationTest, a_missing_catalog_is_refused_before_any_port_opens) {
    TempDir dir;
    SimProcess sim({"--chip", "ATmega644P", "--boards", "1"});
    CliProcess cli(
        {"station", "--item", "1", "--catalog", (dir / "none.INI").string(), "--port", sim.Path()},
        (dir / "data").string());
    EXPECT_EQ(cli.Finish(), 1);
    EXPECT_THAT(cli.Output(), HasSubstr("No catalog file at"));
}

}  // namespace
}  // namespace ostra::test
