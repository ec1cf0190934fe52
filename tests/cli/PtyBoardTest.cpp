// installed and verify end to end: ostra-cli through the operating system's serial stack to
// ostra-sim on a pseudo-terminal, on a catalog of one board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CliRun.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A firmware image of code-like bytes with its version text at an address.
std::string Firmware(std::size_t size, std::size_t textAt, const std::string& text,
                     std::size_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The remainder keeps bytes below 0x7F, so none of them looks like erased flash (0xFF).
        bytes[i] = static_cast<char>((i * 13 + seed) % 0x7F);
    }
    // The terminating zero is copied along to end the text, since code-like bytes follow. The
    // caller must leave room for text.size() + 1 bytes from textAt on.
    std::memcpy(&bytes[textAt], text.c_str(), text.size() + 1);
    return bytes;
}

class PtyBoardTest : public ::testing::Test {
  protected:
    PtyBoardTest() {
        std::filesystem::create_directories(dir / "Firmware");
        // One item for an ATmega644P. BRD-V is the start of the version text in both images below,
        // and board.bin is named without its folder, as it lies in Firmware beside the catalog.
        WriteFileText(dir / "ostra.INI",
                      "[ITEM_1]\nNAME=Board\nVersion=BRD-V\nFirmware=board.bin\n"
                      "Processor_1=ATmega644P\n");
        // The text sits 128 bytes before the end in both images: at 0x0F80 (3968) of 4096 here and
        // at 0x0B80 (2944) of 3072 in old.bin.
        WriteFileText(dir / "Firmware" / "board.bin", Firmware(4096, 0x0F80, "BRD-V 2.0", 7));
        // The previous release: shorter, so its text lies elsewhere.
        WriteFileText(dir / "old.bin", Firmware(3072, 0x0B80, "BRD-V 1.7", 9));
    }

    ProcessResult Installed(const SimProcess& sim, const std::string& format = "") {
        std::vector<std::string> args = {"installed",
                                         "--port",
                                         sim.Path(),
                                         "--item",
                                         "1",
                                         "--catalog",
                                         (dir / "ostra.INI").string()};
        // An empty argument would still be an argument to the program, so none is added when no
        // format is asked for.
        if (!format.empty()) {
            args.push_back(format);
        }
        return RunCli(args);
    }

    TempDir dir;
};

TEST_F(PtyBoardTest, a_board_with_the_items_firmware_is_up_to_date_and_matches_it) {
    const std::string board = (dir / "Firmware" / "board.bin").string();
    SimProcess sim({"--flash", board});

    const ProcessResult installed = Installed(sim);
    EXPECT_EQ(installed.ExitCode, 0) << installed.Err;
    // The version text with its zero is 10 bytes and fits into one read of 32; the longer text of
    // the demo firmware below takes 64.
    EXPECT_EQ(installed.Out,
              "chip: ATmega644P\ninstalled: BRD-V 2.0\navailable: BRD-V 2.0\n"
              "verdict: up to date\npath: fast path (32 bytes of flash read)\n");

    const ProcessResult verify = RunCli({"verify", "--port", sim.Path(), "--firmware", board});
    EXPECT_EQ(verify.ExitCode, 0) << verify.Err;
    EXPECT_EQ(verify.Out, "flash matches " + board + "\n");
}

TEST_F(PtyBoardTest, a_board_with_the_previous_release_needs_the_update_and_differs) {
    const std::string board = (dir / "Firmware" / "board.bin").string();
    SimProcess sim({"--flash", (dir / "old.bin").string()});

    const ProcessResult installed = Installed(sim);
    // Exit code 0 although an update is due: installed reports a verdict and has succeeded once it
    // can give one. verify below exits with 1 on a difference.
    EXPECT_EQ(installed.ExitCode, 0) << installed.Err;
    EXPECT_THAT(installed.Out, HasSubstr("installed: BRD-V 1.7\navailable: BRD-V 2.0\n"
                                         "verdict: update available\npath: full read"));

    const ProcessResult verify = RunCli({"verify", "--port", sim.Path(), "--firmware", board});
    EXPECT_EQ(verify.ExitCode, 1);
    EXPECT_THAT(verify.Out, StartsWith("flash differs from " + board + " in "));
    // The images differ from the first byte on, 7 against 9 from their seeds, so a dump of address
    // 0 must be there.
    EXPECT_THAT(verify.Out, HasSubstr("\nWritten at Address 0x00000000\n"));
    EXPECT_THAT(verify.Out, HasSubstr("\nRead from Address 0x00000000\n"));
}

TEST_F(PtyBoardTest, a_quiet_verify_prints_nothing_when_the_flash_matches_and_the_difference_else) {
    const std::string board = (dir / "Firmware" / "board.bin").string();
    {
        // The block's end stops this simulator before the second one starts with other flash.
        SimProcess sim({"--flash", board});
        const ProcessResult same =
            RunCli({"verify", "-q", "--port", sim.Path(), "--firmware", board});
        EXPECT_EQ(same.ExitCode, 0) << same.Err;
        EXPECT_EQ(same.Out, "");
        EXPECT_EQ(same.Err, "");
    }
    SimProcess sim({"--flash", (dir / "old.bin").string()});
    const ProcessResult differs =
        RunCli({"verify", "--quiet", "--port", sim.Path(), "--firmware", board});
    EXPECT_EQ(differs.ExitCode, 1);
    // The difference is the answer asked for, so --quiet does not hold it back, and it goes to the
    // output stream.
    EXPECT_THAT(differs.Out, StartsWith("flash differs from " + board + " in "));
}

TEST_F(PtyBoardTest, a_blank_board_reads_each_byte_of_its_flash_once) {
    // Without --flash the simulated chip starts blank. 65536 is its exact flash size, so bytes
    // tried first on the fast path count once: reading 32 of them again would give 65568.
    SimProcess sim({});
    const ProcessResult installed = Installed(sim);
    EXPECT_EQ(installed.ExitCode, 0) << installed.Err;
    EXPECT_THAT(installed.Out, HasSubstr("verdict: not recognised\n"
                                         "path: full read (65536 bytes of flash read)\n"));
}

// Every line one JSON object; the end event last and only there.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        events.push_back(nlohmann::json::parse(line));
    }
    return events;
}

TEST_F(PtyBoardTest, json_lines_carry_the_chip_the_progress_and_the_result) {
    const std::string board = (dir / "Firmware" / "board.bin").string();
    SimProcess sim({"--flash", (dir / "old.bin").string()});

    const ProcessResult installed = Installed(sim, "--json");
    EXPECT_EQ(installed.ExitCode, 0) << installed.Err;
    std::vector<nlohmann::json> events = JsonLines(installed.Out);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), nlohmann::json({{"event", "chip"}, {"name", "ATmega644P"}}));
    EXPECT_EQ(events[1]["event"], "progress");
    EXPECT_EQ(events[1]["phase"], "flash_read");
    const nlohmann::json& end = events.back();
    EXPECT_EQ(end["event"], "end");
    EXPECT_EQ(end["ok"], true);
    EXPECT_EQ(end["exit"], 0);
    EXPECT_EQ(end["installed"], "BRD-V 1.7");
    EXPECT_EQ(end["available"], "BRD-V 2.0");
    EXPECT_EQ(end["verdict"], "update available");
    EXPECT_EQ(end["path"], "full read");
    // A full read covers the 65536 bytes of flash, so a smaller count would mean that part was
    // skipped.
    EXPECT_GE(end["bytes_read"], 65536);

    const ProcessResult verify =
        RunCli({"verify", "--port", sim.Path(), "--firmware", board, "--json"});
    EXPECT_EQ(verify.ExitCode, 1);
    events = JsonLines(verify.Out);
    ASSERT_FALSE(events.empty());
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_NE(events[i]["event"], "end");
    }
    const nlohmann::json& verified = events.back();
    EXPECT_EQ(verified["ok"], false);
    EXPECT_EQ(verified["exit"], 1);
    EXPECT_EQ(verified["matches"], false);
    EXPECT_EQ(verified["differing_blocks"].front(), "0x00000000");
    // The dump has six entries for each differing block, so a block left out of either list shows.
    EXPECT_EQ(verified["dump"].size(), 6u * verified["differing_blocks"].size());
    // Built from the count in the same event, so the sentence and the number have to agree.
    EXPECT_EQ(verified["message"], "flash differs from " + board + " in " +
                                       std::to_string(verified["differing_bytes"].get<int>()) +
                                       " bytes");
}

TEST_F(PtyBoardTest, a_silent_programmer_is_a_link_error_with_exit_1) {
    SimProcess sim({"--silent"});
    const ProcessResult installed = Installed(sim);
    EXPECT_EQ(installed.ExitCode, 1);
    EXPECT_EQ(installed.Out, "");
    EXPECT_EQ(installed.Err, "Programmer not connected.\n");
}

// The demo as it is tried by hand: ostra-sim started with a firmware file of the demo, and
// ostra-cli asked about item 1 of the demo catalog.
class PtyDemoTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running. The older release's file stands for the
    // whole demo having been built.
    void SetUp() override {
        if (!std::filesystem::exists(demo + "/Firmware/kd7_main-2.3.0.hex")) {
            GTEST_SKIP() << "the demo is built with the windows";
        }
    }

    ProcessResult Installed(const std::string& flash) {
        // A fresh simulator for each call, stopped when the function returns, by which time the
        // output has been collected.
        SimProcess sim({"--chip", "ATmega644P", "--flash", demo + "/Firmware/" + flash});
        return RunCli(
            {"installed", "--port", sim.Path(), "--item", "1", "--catalog", demo + "/ostra.INI"});
    }

    const std::string demo = OSTRA_DEMO_FOLDER;
};

TEST_F(PtyDemoTest, item_1_is_up_to_date_on_its_own_firmware_and_not_on_its_previous_release) {
    const std::string current = "K71-V 2.4.1 (2024-05-14), Bootloader Version: K71*V 1.2 boot";
    const ProcessResult same = Installed("kd7_main.hex");
    EXPECT_EQ(same.ExitCode, 0) << same.Err;
    EXPECT_EQ(same.Out, "chip: ATmega644P\ninstalled: " + current + "\navailable: " + current +
                            "\nverdict: up to date\npath: fast path (64 bytes of flash read)\n");

    // Here the older text is found on the fast path, unlike old.bin above, whose text lies
    // elsewhere and costs a full read.
    const ProcessResult previous = Installed("kd7_main-2.3.0.hex");
    EXPECT_EQ(previous.ExitCode, 0) << previous.Err;
    EXPECT_THAT(previous.Out,
                HasSubstr("installed: K71-V 2.3.0 (2023-11-02), Bootloader Version: K71*V 1.2 "
                          "boot\navailable: " +
                          current + "\nverdict: update available\npath: fast path"));
}

// One command line that must be refused: the test's name, the arguments and a part of the error
// text.
struct UsageCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Says;
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.Name;
}

class BoardUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(BoardUsageTest, is_refused_with_exit_2_before_any_port_is_opened) {
    const ProcessResult result = RunCli(GetParam().Args);
    // ttyNONE does not exist, so a run that got as far as the port would end with another code: 2
    // is for refused arguments, 1 for a link error.
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_THAT(result.Err, HasSubstr(GetParam().Says));
    EXPECT_EQ(result.Out, "");
}

// The last argument names the cases; GoogleTest accepts letters, digits and underscores there and
// wants no name twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardUsageTest,
    ::testing::Values(
        UsageCase{"installed_without_an_item", {"installed", "--port", "ttyNONE"}, "--item"},
        UsageCase{"installed_without_a_port", {"installed", "--item", "1"}, "--port"},
        UsageCase{"verify_without_a_firmware", {"verify", "--port", "ttyNONE"}, "--firmware"},
        UsageCase{"verify_with_both_firmware_and_item",
                  {"verify", "--port", "ttyNONE", "--firmware", "a.hex", "--item", "1"},
                  "excludes"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace ostra::test
