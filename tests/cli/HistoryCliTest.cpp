/*
 * Checks the record that a run leaves in runs.jsonl and how the history command shows it, as a
 * table or as JSON. The first test makes the records with real runs; others write the file by hand
 * to get odd values and torn lines. All calls go through the fixture, whose environment points the
 * tool at folders below a temporary one, so each test starts with no runs of its own.
 */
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
    // regex_match wants the whole string to fit, so a pattern that leaves the start of a row open
    // has to begin with ".*".
    return std::regex_match(arg, std::regex(pattern));
}

class HistoryCliTest : public ::testing::Test {
  protected:
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, folders.Environment);
    }

    TempDir dir;
    // Must stay declared after dir: members are initialised in order of declaration, and this one
    // needs the path.
    UserFolderSetup folders = UserFoldersIn(dir.path());
};

TEST_F(HistoryCliTest, every_cli_run_leaves_a_record_that_history_lists_newest_last) {
    WriteFileText(dir / "fw.bin", std::string(64, '\x42'));
    const std::string firmware = (dir / "fw.bin").string();
    ASSERT_EQ(Cli({"program", "--port", "SIM:ATmega8", "--quiet", "--firmware", firmware}).ExitCode,
              0);
    // Three runs with three outcomes: a good one, one whose firmware file is missing and one whose
    // port is missing.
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
    // The heading and three records; the torn line gets no row.
    ASSERT_EQ(lines.size(), 4u) << table.Out;
    EXPECT_THAT(lines[0], MatchesPattern("TIME +PORT +CHIP +ITEM +VERSION +OUTCOME +DURATION"));
    EXPECT_THAT(lines[1], MatchesPattern("20[0-9-]+T[0-9:.]+Z +SIM:ATmega8 +ATmega8 +- +- +ok +"
                                         "[0-9]+\\.[0-9] s"));
    EXPECT_THAT(lines[2], HasSubstr(" failed: "));
    EXPECT_THAT(lines[3], HasSubstr("error 6: Error opening serial port. Port not available."));
    // Aligned: every row's port column starts where the heading's does.
    for (const std::string& line : lines) {
        // A line without "SIM" falls back to the heading's own column, so the comparison bears on
        // the rows that name the simulator.
        EXPECT_EQ(line.find("SIM") == std::string::npos ? lines[0].find("PORT") : line.find("SIM"),
                  lines[0].find("PORT"))
            << line;
    }
    // The count of lines left out goes to stderr and so does not mix with the table.
    EXPECT_THAT(table.Err, HasSubstr("1 line(s)"));

    const ProcessResult last = Cli({"history", "--last", "1", "--json"});
    ASSERT_EQ(last.ExitCode, 0);
    ASSERT_EQ(OutputLines(last.Out).size(), 1u);
    // The newest record is the run on the missing port, the same one that closes the table.
    const nlohmann::json record = nlohmann::json::parse(OutputLines(last.Out)[0]);
    EXPECT_EQ(record["program"], "ostra-cli");
    EXPECT_EQ(record["outcome"], "link_error");
    EXPECT_EQ(record["code"], 6);
    // The run stopped before it loaded the file: it names no bytes it never read.
    EXPECT_TRUE(record["firmware_size"].is_null());
}

// A record line as a run writes it, with some fields as given.
std::string Record(const std::string& fields) {
    // The given fields come last, so a key that is given again stands twice in the line and the
    // later value counts: duration_ms 1234 followed by 4900 is shown as 4.9 s.
    return "{\"start\":\"2026-12-16T05:15:43.120Z\",\"duration_ms\":1234,\"program\":"
           "\"ostra-cli\",\"port\":\"SIM\",\"chip\":\"ATmega8\",\"outcome\":\"ok\"," +
           fields + "}\n";
}

TEST_F(HistoryCliTest, fields_out_of_range_are_shown_as_such) {
    // No run has come before to make the folder.
    std::filesystem::create_directories(folders.State);
    WriteFileText(folders.State / "runs.jsonl",
                  Record("\"item\":1,\"item_name\":\"Amp\",\"duration_ms\":4900") +
                      Record("\"duration_ms\":-4900") + Record("\"duration_ms\":1e30") +
                      Record("\"item\":4294967301") + Record("\"item\":0") +
                      Record("\"outcome\":\"link_error\",\"code\":99,\"message\":\"odd\"") +
                      Record("\"start\":\"2026-13-45T99:00:00.000Z\""));
    const ProcessResult table = Cli({"history"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    const std::vector<std::string> lines = OutputLines(table.Out);
    ASSERT_EQ(lines.size(), 8u) << table.Out;
    EXPECT_THAT(lines[1], MatchesPattern(".* 1 Amp +- +ok +4\\.9 s"));
    EXPECT_THAT(lines[2], MatchesPattern(".* ok +out of range"));
    EXPECT_THAT(lines[3], MatchesPattern(".* ok +out of range"));
    // Only the bad field is replaced; the rest of the row is shown as usual, with 1234 ms as 1.2
    // s.
    EXPECT_THAT(lines[4], MatchesPattern(".*ATmega8 +out of range +- +ok +1\\.2 s"));
    EXPECT_THAT(lines[5], MatchesPattern(".*ATmega8 +out of range +- +ok +1\\.2 s"));
    EXPECT_THAT(lines[6], HasSubstr(" error out of range: odd "));
    EXPECT_THAT(lines[7], MatchesPattern("out of range +SIM .*"));
    EXPECT_THAT(table.Out, ::testing::Not(HasSubstr("-4.")));
}

TEST_F(HistoryCliTest, last_lists_the_newest_runs_oldest_first_and_refuses_nought) {
    std::filesystem::create_directories(folders.State);
    // The torn text has no line break, so the record of item 3 follows it on the same line. That
    // record must still be found: it is listed, while the torn start is counted on stderr.
    WriteFileText(folders.State / "runs.jsonl",
                  Record("\"item\":1") + Record("\"item\":2") + "a torn li" + Record("\"item\":3"));
    const ProcessResult last = Cli({"history", "--last", "2"});
    ASSERT_EQ(last.ExitCode, 0) << last.Err;
    const std::vector<std::string> lines = OutputLines(last.Out);
    ASSERT_EQ(lines.size(), 3u) << last.Out;
    EXPECT_THAT(lines[1], HasSubstr(" 2 "));
    EXPECT_THAT(lines[2], HasSubstr(" 3 "));
    EXPECT_THAT(last.Err, HasSubstr("1 line(s)")) << "the torn start of the third record's line";

    // Zero, a negative number and a word are all usage errors, and the message quotes the text as
    // given.
    for (const char* bad : {"0", "-1", "five"}) {
        const ProcessResult refused = Cli({"history", "--last", bad});
        EXPECT_EQ(refused.ExitCode, 2) << bad;
        EXPECT_THAT(refused.Err,
                    HasSubstr("--last: give the number of latest runs to list, 1 or more (not " +
                              std::string(bad) + ")"));
        EXPECT_EQ(refused.Out, "") << bad;
    }
}

TEST_F(HistoryCliTest, no_runs_yet_is_an_empty_table) {
    const ProcessResult table = Cli({"history"});
    EXPECT_EQ(table.ExitCode, 0);
    // The one line is the heading; having no records is not an error.
    EXPECT_EQ(OutputLines(table.Out).size(), 1u);
}

}  // namespace
}  // namespace ostra::test
