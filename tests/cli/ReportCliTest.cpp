// ostra-cli report over a run log written by hand, and over runs of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/FileDigest.h"
#include "platform/HostName.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// Drives the report subcommands as a separate process and checks their exit code, stdout and
// stderr. Most tests first call WriteLog, which puts three fixed records into the runs.jsonl of a
// temporary state folder, and then query them through Cli. The last test skips WriteLog and makes
// its records with two program runs on a SIM port, so the log it reports on holds just those. This
// constant stands in the handwritten records as the image digest, with the 64 characters of a
// SHA-256 in hex.
const std::string kImage(64, 'e');

// Builds one log line, ended by a newline. The fields are pasted in as raw JSON members, so the
// caller escapes them and gives no braces or outer commas.
std::string Record(const std::string& start, const std::string& fields) {
    return "{\"start\":\"" + start +
           "\",\"duration_ms\":900,\"program\":\"ostra-cli\",\"port\":\"SIM\",\"item\":1,"
           "\"item_name\":\"Amp\",\"firmware_sha256\":\"" +
           kImage + "\",\"series\":\"S\"," + fields + "}\n";
}

class ReportCliTest : public ::testing::Test {
  protected:
    // Puts the tool's path first as the program to run and passes the environment of folders,
    // which makes the tool read the same runs.jsonl that WriteLog fills.
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, folders.Environment);
    }

    // Three runs of two boards: the reports treat serials 0012 and 12 as the same number, so that
    // board fails at 06:00 and succeeds at 07:00 on another station.
    void WriteLog() {
        std::filesystem::create_directories(folders.State);
        WriteFileText(
            folders.State / "runs.jsonl",
            // A record older than station names: it ran here.
            Record("2026-12-16T05:00:00.000Z", "\"outcome\":\"ok\",\"serial\":\"11\"") +
                Record("2026-12-16T06:00:00.000Z",
                       "\"outcome\":\"failure\",\"message\":\"fuse \\\"lo\\\", read 0xFF\","
                       "\"serial\":\"0012\",\"station\":\"line 3, left\"") +
                Record("2026-12-16T07:00:00.000Z",
                       "\"outcome\":\"ok\",\"serial\":\"12\",\"station\":\"line-4\""));
    }

    TempDir dir;
    // Must stay declared after dir, since members are initialized in declaration order and this
    // one needs dir.path().
    UserFolderSetup folders = UserFoldersIn(dir.path());
};

TEST_F(ReportCliTest, yield_counts_each_board_at_its_first_run_on_the_station_that_ran_it) {
    WriteLog();
    const ProcessResult result = Cli({"report", "yield", "--by", "station", "--json"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const Json rows = Json::parse(result.Out);
    ASSERT_EQ(rows.size(), 2u) << result.Out;
    // Picks the rows by group name, because the host name differs between machines and the test
    // should not depend on row order.
    const Json& left = rows[0]["group"] == ThisHostName() ? rows[1] : rows[0];
    const Json& here = rows[0]["group"] == ThisHostName() ? rows[0] : rows[1];
    EXPECT_EQ(here["group"], ThisHostName());
    EXPECT_EQ(here["boards"], 1);
    EXPECT_EQ(here["programmed"], 1);
    EXPECT_EQ(here["yield"], 1.0);
    EXPECT_EQ(left["group"], "line 3, left");
    EXPECT_EQ(left["boards"], 1);
    EXPECT_EQ(left["programmed"], 0);
    EXPECT_EQ(left["failed"], 1);
    EXPECT_EQ(left["yield"], 0.0);
    EXPECT_EQ(left["unit"], "boards");
}

TEST_F(ReportCliTest, csv_quotes_fields_with_commas_and_doubles_their_quotes) {
    WriteLog();
    const ProcessResult result = Cli({"report", "serial", "12", "--csv"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<std::string> lines = OutputLines(result.Out);
    // The header and both runs of the board: asking for 12 also finds the record written as 0012,
    // which keeps its zeros in the output.
    ASSERT_EQ(lines.size(), 3u) << result.Out;
    EXPECT_EQ(lines[0],
              "serial,series,serial_kept,station,port,start,duration_ms,outcome,code,message,item,"
              "item_name,firmware,firmware_sha256,version_text,run_id");
    // The message is logged as JSON, so its \" escapes are decoded first and the quotes then
    // doubled for CSV: fuse "lo" becomes fuse ""lo"". Values the record lacks, such as code,
    // firmware and run_id, leave empty columns, hence the adjacent commas.
    EXPECT_EQ(lines[1],
              "0012,S,false,\"line 3, left\",SIM,2026-12-16T06:00:00.000Z,900,failure,,"
              "\"fuse \"\"lo\"\", read 0xFF\",1,Amp,," +
                  kImage + ",,");
    EXPECT_THAT(lines[2], HasSubstr("12,S,false,line-4,SIM,2026-12-16T07:00:00.000Z,900,ok,"));
}

TEST_F(ReportCliTest, a_bad_since_day_is_refused_with_the_form_it_takes) {
    WriteLog();
    // Covers a month out of range, a day February never has, a month without its leading zero and
    // text that is no date. Exit code 2 sets these apart from the 1 given when a lookup finds
    // nothing.
    for (const char* bad : {"2026-13-01", "2026-02-30", "2026-1-01", "yesterday", ""}) {
        const ProcessResult result = Cli({"report", "yield", "--since", bad});
        EXPECT_EQ(result.ExitCode, 2) << bad;
        EXPECT_THAT(result.Err, HasSubstr("give the day as YYYY-MM-DD")) << bad;
        EXPECT_EQ(result.Out, "") << bad;
    }
}

TEST_F(ReportCliTest, an_image_no_run_wrote_and_a_serial_no_run_had_are_errors) {
    WriteLog();
    // Well formed as a digest, but the records hold 64 times 'e', so the lookup itself comes up
    // empty. The missing file name below fails earlier, being neither readable as a file nor
    // shaped like a digest.
    const ProcessResult unknown = Cli({"report", "image", std::string(64, 'F')});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_THAT(unknown.Err, HasSubstr("No recorded run wrote the image " + std::string(64, 'F')));
    const ProcessResult neither = Cli({"report", "image", (dir / "missing.hex").string()});
    EXPECT_EQ(neither.ExitCode, 1);
    EXPECT_THAT(neither.Err, HasSubstr("is neither a firmware file nor a SHA-256"));
    const ProcessResult serial = Cli({"report", "serial", "13", "--json"});
    EXPECT_EQ(serial.ExitCode, 1);
    EXPECT_THAT(serial.Err, HasSubstr("No recorded run has serial number 13"));
    EXPECT_EQ(serial.Out, "");
}

TEST_F(ReportCliTest, a_run_names_its_station_and_the_image_report_finds_it_by_its_file) {
    const std::string bytes(64, '\x42');
    WriteFileText(dir / "fw.bin", bytes);
    const std::string firmware = (dir / "fw.bin").string();
    // Two runs of the same image, the first with a station and the second without, which is
    // recorded under the host name. The checks below rely on the report listing them in this
    // order.
    ASSERT_EQ(Cli({"program", "--port", "SIM:ATmega8", "--quiet", "--firmware", firmware,
                   "--station", "line-3"})
                  .ExitCode,
              0);
    ASSERT_EQ(Cli({"program", "--port", "SIM:ATmega8", "--quiet", "--firmware", firmware}).ExitCode,
              0);
    const ProcessResult result = Cli({"report", "image", firmware, "--json"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const Json runs = Json::parse(result.Out);
    ASSERT_EQ(runs.size(), 2u) << result.Out;
    EXPECT_EQ(runs[0]["station"], "line-3");
    EXPECT_EQ(runs[1]["station"], ThisHostName());
    for (const Json& run : runs) {
        EXPECT_EQ(run["firmware_sha256"], Sha256Text(bytes));
        EXPECT_EQ(run["outcome"], "ok");
        EXPECT_EQ(run["port"], "SIM:ATmega8");
        EXPECT_EQ(run["serial"], "");
        EXPECT_TRUE(run.contains("start"));
    }
    // Without a serial layout the runs are what counts.
    const ProcessResult yield = Cli({"report", "yield", "--json"});
    ASSERT_EQ(yield.ExitCode, 0) << yield.Err;
    // Both runs count although they wrote the same image: with no serial to tell boards apart,
    // "boards" holds the number of runs, 2, and the yield is 2 / 2 = 1.0.
    EXPECT_EQ(Json::parse(yield.Out),
              Json::parse(R"([{"group":"all","unit":"runs","boards":2,"programmed":2,"failed":0,)"
                          R"("yield":1.0,"unnumbered_runs":0}])"));
    const ProcessResult table = Cli({"report", "yield"});
    EXPECT_THAT(table.Out, HasSubstr("runs"));
}

}  // namespace
}  // namespace ostra::test
