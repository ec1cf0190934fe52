#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;

// std::regex rather than GoogleTest's own regular expressions, which on Windows know no
// character classes.
MATCHER_P(MatchesPattern, pattern, "matches " + std::string(pattern)) {
    return std::regex_match(arg, std::regex(pattern));
}

class HistoryCliTest : public ::testing::Test {
  protected:
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, folders.Environment);
    }

    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
};

TEST_F(HistoryCliTest, every_cli_run_leaves_a_record_that_history_lists_newest_last) {
    WriteFileText(dir / "fw.bin", std::string(64, '\x42'));
    const std::string firmware = (dir / "fw.bin").string();
    ASSERT_EQ(Cli({"program", "--port", "SIM:ATmega8", "--quiet", "--firmware", firmware}).ExitCode,
              0);
    ASSERT_EQ(
        Cli({"program", "--port", "SIM", "--quiet", "--firmware", (dir / "none.hex").string()})
            .ExitCode,
        1);
    ASSERT_EQ(Cli({"program", "--port", (dir / "none").string(), "--quiet", "--firmware", firmware})
                  .ExitCode,
              1);
    // A torn line from a crash is left out, not fatal.
    std::ofstream(folders.State / "runs.jsonl", std::ios::app) << "{\"start\":\"20\n";

    const ProcessResult table = Cli({"history"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    const std::vector<std::string> lines = OutputLines(table.Out);
    ASSERT_EQ(lines.size(), 4u) << table.Out;
    EXPECT_THAT(lines[0], MatchesPattern("TIME +PORT +CHIP +ITEM +VERSION +OUTCOME +DURATION"));
    EXPECT_THAT(lines[1], MatchesPattern("20[0-9-]+T[0-9:.]+Z +SIM:ATmega8 +ATmega8 +- +- +ok +"
                                         "[0-9]+\\.[0-9] s"));
    EXPECT_THAT(lines[2], HasSubstr(" failed: "));
    EXPECT_THAT(lines[3], HasSubstr("error 6: Error opening serial port. Port not available."));
    // Aligned: every row's port column starts where the heading's does.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SIM") == std::string::npos ? lines[0].find("PORT") : line.find("SIM"),
                  lines[0].find("PORT"))
            << line;
    }
    EXPECT_THAT(table.Err, HasSubstr("1 line(s)"));

    const ProcessResult last = Cli({"history", "--last", "1", "--json"});
    ASSERT_EQ(last.ExitCode, 0);
    ASSERT_EQ(OutputLines(last.Out).size(), 1u);
    const nlohmann::json record = nlohmann::json::parse(OutputLines(last.Out)[0]);
    EXPECT_EQ(record["program"], "ostra-cli");
    EXPECT_EQ(record["outcome"], "link_error");
    EXPECT_EQ(record["code"], 6);
    EXPECT_EQ(record["firmware_size"], 64);
}

TEST_F(HistoryCliTest, no_runs_yet_is_an_empty_table) {
    const ProcessResult table = Cli({"history"});
    EXPECT_EQ(table.ExitCode, 0);
    EXPECT_EQ(OutputLines(table.Out).size(), 1u);
}

}  // namespace
}  // namespace ostra::test
