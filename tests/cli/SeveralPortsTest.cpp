// Several boards at once: ostra-cli with one --port per board, each an ostra-sim on a
// pseudo-terminal of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/CliRun.h"
#include "programmer/HexWriter.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Checks one ostra-cli call that programs several boards, each port served by a simulator process,
// through its exit code, its output and the files left behind. WriteFirmware supplies the image,
// whose size governs how long the flash write lasts, and FileBytes reads back the EEPROM a
// simulator saved. Two tests pair working boards with one that does not answer: the working ones
// must finish although the call as a whole returns 1. The Ctrl-C test interrupts only when both
// boards are being written.
std::string WriteFirmware(const TempDir& dir, std::size_t size, uint8_t value) {
    std::vector<uint8_t> firmware(size, value);
    const std::string path = (dir / "F.hex").string();
    WriteIntelHexFile(path, firmware.data(), firmware.size());
    return path;
}

// The iterators select the range constructor, which converts char by char to uint8_t. Bytes above
// 127 and zeros survive, so a raw dump compares directly with a vector.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadFileText(path);
    return {text.begin(), text.end()};
}

TEST(SeveralPortsTest, a_dead_board_among_live_ones_never_stops_the_others) {
    TempDir dir;
    const std::string firmware = WriteFirmware(dir, 4096, 0x3C);
    std::vector<uint8_t> eeprom(2048);
    for (std::size_t i = 0; i < eeprom.size(); ++i) {
        // The cast wraps at 256: index 36 gives 253 and index 37 gives 260 - 256 = 4. As 7 is odd,
        // the pattern repeats only after 256 bytes, so an erased or slightly shifted EEPROM would
        // not match.
        eeprom[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    WriteIntelHexFile((dir / "E.hex").string(), eeprom.data(), eeprom.size());
    const UserFolderSetup folders = UserFoldersIn(dir / "home");
    {
        SimProcess first({"--chip", "ATmega644P", "--eeprom", (dir / "E.hex").string(),
                          "--save-eeprom", (dir / "first.bin").string()});
        // The dead board sits between the live ones on the command line, so a run that gave up at
        // the first failure would miss the last port.
        SimProcess dead({"--chip", "ATmega644P", "--silent"});
        SimProcess second({"--chip", "ATmega644P", "--eeprom", (dir / "E.hex").string(),
                           "--save-eeprom", (dir / "second.bin").string()});
        const ProcessResult result =
            RunProcess({OSTRA_CLI_PATH, "program", "--firmware", firmware, "--port", first.Path(),
                        "--port", dead.Path(), "--port", second.Path()},
                       folders.Environment);

        EXPECT_EQ(result.ExitCode, 1) << result.Out << result.Err;
        const std::vector<std::string> lines = OutputLines(result.Out);
        for (const std::string& live : {first.Path(), second.Path()}) {
            // Each live board's run is the run of one port, its log after the port's name.
            EXPECT_THAT(lines, Contains(live + ": done without any problem.")) << result.Out;
            EXPECT_THAT(lines, Contains(StartsWith(live + ": ATmega644P: programmed in ")));
        }
        EXPECT_THAT(lines, Contains(StartsWith(dead.Path() + ": failed after ")));
        EXPECT_EQ(lines.back(), "2 of 3 boards programmed");
        // The images are compared only after both simulators have ended cleanly.
        EXPECT_EQ(first.Stop(), 0);
        EXPECT_EQ(second.Stop(), 0);
    }
    // The live boards' EEPROM went back as it was.
    EXPECT_EQ(FileBytes(dir / "first.bin"), eeprom);
    EXPECT_EQ(FileBytes(dir / "second.bin"), eeprom);
}

TEST(SeveralPortsTest, json_events_name_their_port_each_run_ends_and_a_summary_comes_last) {
    TempDir dir;
    const std::string firmware = WriteFirmware(dir, 4096, 0x5A);
    const UserFolderSetup folders = UserFoldersIn(dir / "home");
    SimProcess live({"--chip", "ATmega644P"});
    SimProcess dead({"--chip", "ATmega644P", "--never-sync"});
    const std::string trace = (dir / "line.trace").string();
    const ProcessResult result =
        RunProcess({OSTRA_CLI_PATH, "program", "--json", "--firmware", firmware, "--port",
                    live.Path(), "--port", dead.Path(), "--trace", trace},
                   folders.Environment);

    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    const std::vector<std::string> lines = OutputLines(result.Out);
    ASSERT_FALSE(lines.empty());
    // A port not seen before starts at 0 through operator[]. Its end event raises that to 1, after
    // which any further event of the port, a second end included, fails the check in the loop.
    std::map<std::string, int> ends;
    std::map<std::string, bool> endOk;
    // Stops one short of the last line, which is checked separately as the summary.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto event = nlohmann::json::parse(lines[i]);
        const std::string port = event.at("port");
        ASSERT_TRUE(port == live.Path() || port == dead.Path()) << lines[i];
        // Nothing of a port follows its end event.
        ASSERT_EQ(ends[port], 0) << lines[i];
        if (event.at("event") == "end") {
            ++ends[port];
            endOk[port] = event.at("ok");
        }
    }
    EXPECT_TRUE(endOk[live.Path()]);
    EXPECT_FALSE(endOk[dead.Path()]);
    const auto summary = nlohmann::json::parse(lines.back());
    EXPECT_EQ(summary.at("event"), "summary");
    EXPECT_EQ(summary.at("programmed"), 1);
    EXPECT_EQ(summary.at("boards"), 2);
    EXPECT_EQ(summary.at("exit"), 1);

    // One trace per port, each with its own line's bytes.
    for (const std::string& port : {live.Path(), dead.Path()}) {
        // Builds the file name suffix expected for a port: the leading slash goes and the others
        // become underscores, so /dev/pts/5 is looked for in line.trace.dev_pts_5.
        std::string safe = port.substr(1);
        std::replace(safe.begin(), safe.end(), '/', '_');
        const std::string text = ReadFileText(trace + "." + safe);
        EXPECT_THAT(text, HasSubstr("> ")) << port;
    }
}

TEST(SeveralPortsTest, ctrl_c_aborts_every_run_and_names_every_backup) {
    TempDir dir;
    // Fills the chip's whole 64 KiB flash. At 19200 baud and ten bits a byte, about 1920 bytes
    // pass in a second, so the data alone needs some 34 seconds.
    const std::string firmware = WriteFirmware(dir, 65536, 0x3C);
    // Slow lines keep the flash writes going far longer than this test needs.
    SimProcess first({"--chip", "ATmega644P", "--baud", "19200"});
    SimProcess second({"--chip", "ATmega644P", "--baud", "19200"});
    CliProcess cli(
        {"program", "--firmware", firmware, "--port", first.Path(), "--port", second.Path()},
        (dir / "data").string());

    // Both ports must have reached the flash write before the signal goes out; one caught earlier
    // might have no backup to name yet.
    ASSERT_TRUE(cli.WaitForLine(first.Path() + ": programming flash...")) << cli.Output();
    ASSERT_TRUE(cli.WaitForLine(second.Path() + ": programming flash...")) << cli.Output();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Finish(), 1);
    // Only the beginning of the path is fixed: the data folder given to the process, then the chip
    // name. The rest of the file name is left open.
    const std::string backups = (dir / "data").string() + "/ostra/eeprom-backups/ATmega644P-";
    for (const std::string& port : {first.Path(), second.Path()}) {
        EXPECT_THAT(cli.Output(), HasSubstr(port + ": ATmega644P: failed after ")) << cli.Output();
        EXPECT_THAT(cli.Output(), HasSubstr(port + ": programming interrupted: Aborted."));
    }
    // Each board's line names where its EEPROM is kept.
    const std::vector<std::string> lines = OutputLines(cli.Output());
    int named = 0;
    for (const std::string& line : lines) {
        // Both parts must stand on the same line, so a backup path printed elsewhere in the log
        // does not count.
        if (line.find(": failed after ") != std::string::npos &&
            line.find("; eeprom backup kept in " + backups) != std::string::npos) {
            ++named;
        }
    }
    EXPECT_EQ(named, 2) << cli.Output();
    EXPECT_THAT(lines, Contains("0 of 2 boards programmed"));
}

TEST(SeveralPortsTest, a_port_given_twice_is_a_usage_error) {
    // Rejected on the arguments alone: F.hex is never written here. The exit code is 2, apart from
    // the 1 of a run whose boards failed.
    const ProcessResult result =
        RunCli({"program", "--firmware", "F.hex", "--port", "SIM-1", "--port", "SIM-1"});
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_THAT(result.Err, HasSubstr("port SIM-1 given twice"));
}

}  // namespace
}  // namespace ostra::test
