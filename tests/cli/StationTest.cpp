// The station: ostra-cli waiting for board after board that ostra-sim serves on a
// pseudo-terminal, taking each away when the host is done with it. The gap between two boards
// is longer than the station's look for a board (the adapter's reset alone is 0.6 s), as a
// person's hands are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "cli/CliProcess.h"
#include "programmer/HexWriter.h"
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
    SimProcess first({"--chip", "ATmega644P", "--boards", "5", "--swap-gap", "2000"});
    SimProcess second({"--chip", "ATmega644P", "--boards", "5", "--swap-gap", "2000"});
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
