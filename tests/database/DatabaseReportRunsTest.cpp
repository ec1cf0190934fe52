// Reports and history answered from the shared database, as a third machine sees them: two
// stations' records there, another run in this machine's own log that must not count, and a
// database that does not answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/DatabaseFixture.h"
#include "programming/RunRecord.h"

namespace ostra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// Each is 64 characters long, the length of a SHA-256 in hexadecimal, and differs from the other
// two, so a report by image can tell the runs of one image from the rest.
const std::string kImage1(64, 'a'), kImage2(64, 'b'), kImage3(64, 'c');

// Enters seven runs through two station logins before each test, then reads them back by running
// the command line as report_r. Start times rise in the order of entry, a1 to a3 and then b1 to
// b4, and the expected orders below rest on that.
class DatabaseReportRunsTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Line A: board 1000 passes; board 1001 fails, then passes (a failed board).
        Record("station_a", "line-a", "a1", "2026-12-01T08:00:00.000Z", "1000", "ok", 1, kImage1);
        // Two runs of one board, ten minutes apart: the yield must count one board, and count it
        // as failed although its later run passed.
        Record("station_a", "line-a", "a2", "2026-12-01T08:10:00.000Z", "1001", "failure", 1,
               kImage1);
        Record("station_a", "line-a", "a3", "2026-12-01T08:20:00.000Z", "1001", "ok", 1, kImage1);
        // Line B: boards 1002 and 1003 pass; item 2 has no serial numbers: one run of two fails.
        Record("station_b", "line-b", "b1", "2026-12-01T09:00:00.000Z", "1002", "ok", 1, kImage2);
        // This board carries line A's image, so a report on kImage1 has to join runs of both
        // stations.
        Record("station_b", "line-b", "b2", "2026-12-01T09:10:00.000Z", "1003", "ok", 1, kImage1);
        // MakeRecord leaves the series empty too when the serial is empty. Without a number the
        // two runs cannot be tied to a board, so the yield counts them as runs, in a row of their
        // own.
        Record("station_b", "line-b", "b3", "2026-12-01T09:20:00.000Z", "", "ok", 2, kImage3);
        Record("station_b", "line-b", "b4", "2026-12-01T09:30:00.000Z", "", "failure", 2, kImage3);
        // This machine's own log holds a run of its own, which is no run of the line's database.
        RunRecord here =
            MakeRecord("here", "h1", "2026-12-01T10:00:00.000Z", "1000", "failure", 1, kImage1);
        std::filesystem::create_directories(folders.State / "ostra");
        // The local run shares serial 1000 and kImage1 with a1 and starts later than all the
        // others. If the log were mixed in, it would show as an extra group, an extra row for its
        // serial or image, or the newest line of the history.
        WriteFileText(folders.State / "ostra" / "runs.jsonl", FormatRunRecord(here) + "\n");
    }

    // Builds a whole record from the few values a test cares about. The message follows from the
    // outcome and the series from the serial, so a caller cannot make these pairs disagree.
    static RunRecord MakeRecord(const std::string& station, const std::string& runId,
                                const std::string& start, const std::string& serial,
                                const std::string& outcome, int item, const std::string& sha256) {
        RunRecord record;
        record.Program = "ostra-cli";
        record.Start = start;
        record.DurationMs = 4000;
        record.Port = "/dev/ttyUSB0";
        record.Chip = "ATmega644P";
        record.Item = item;
        record.ItemName = "Board " + std::to_string(item);
        record.FirmwareSha256 = sha256;
        record.Outcome = outcome;
        record.Message = outcome == "ok" ? "" : "verify failed";
        record.RunId = runId;
        record.Serial = serial;
        record.Series = serial.empty() ? "" : "S";
        record.Station = station;
        return record;
    }
    void Record(const std::string& login, const std::string& station, const std::string& runId,
                const std::string& start, const std::string& serial, const std::string& outcome,
                int item, const std::string& sha256) {
        const RunRecord record = MakeRecord(station, runId, start, serial, outcome, item, sha256);
        // The login is the database role that writes, while the station is the name the reports
        // group by: station_a writes for line-a. Run id, station and port go in both beside the
        // record and inside its text, and both come from the same values.
        Station(login).WriteRun({runId, station, record.Port, "", FormatRunRecord(record)});
    }

    // ostra-cli on the third machine, reading the database as the report role.
    ProcessResult Cli(std::vector<std::string> args, const std::string& uri = "") {
        // A copy, so the address set here does not stay in the fixture's environment for the next
        // call.
        std::map<std::string, std::string> env = folders.Environment;
        env["OSTRA_DATABASE"] = uri.empty() ? Uri("report_r") : uri;
        return RunCli(args, env);
    }
    // Uses EXPECT because GoogleTest's ASSERT macros cannot return from a function that has a
    // result. Output that is no JSON makes parse throw, which also fails the test.
    Json JsonOf(const std::vector<std::string>& args) {
        const ProcessResult result = Cli(args);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        return Json::parse(result.Out);
    }

    TempDir dir;
    // Built from dir's path, so dir must stay declared above it: members are initialised in the
    // order of their declaration.
    UserFolderSetup folders = UserFoldersIn(dir.path());
};

TEST_F(DatabaseReportRunsTest, yield_by_station_counts_every_stations_boards_and_runs) {
    const Json rows = JsonOf({"report", "yield", "--by", "station", "--json"});
    const Json expected = Json::parse(R"([
        {"group":"line-a","unit":"boards","boards":2,"programmed":1,"failed":1,"yield":0.5,
         "unnumbered_runs":0},
        {"group":"line-b","unit":"boards","boards":2,"programmed":2,"failed":0,"yield":1.0,
         "unnumbered_runs":0},
        {"group":"line-b","unit":"runs","boards":2,"programmed":1,"failed":1,"yield":0.5,
         "unnumbered_runs":0}])");
    // Compared as parsed values, so the order of keys within a row does not matter, but the order
    // of the rows does.
    EXPECT_EQ(rows, expected) << rows.dump();

    // The same figures as comma-separated values.
    const ProcessResult csv = Cli({"report", "yield", "--by", "station", "--csv"});
    ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
    // Here the text itself is compared, so the column order and the way a yield is written, 1.0
    // and not 1, count as well.
    EXPECT_THAT(OutputLines(csv.Out),
                ElementsAre("group,unit,boards,programmed,failed,yield,unnumbered_runs",
                            "line-a,boards,2,1,1,0.5,0", "line-b,boards,2,2,0,1.0,0",
                            "line-b,runs,2,1,1,0.5,0"));
}

TEST_F(DatabaseReportRunsTest, serial_and_image_list_the_runs_of_every_station_oldest_first) {
    const Json board = JsonOf({"report", "serial", "1001", "--json"});
    // Stops the test on a wrong size, because indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(board.size(), 2u) << board.dump();
    for (size_t i = 0; i < board.size(); ++i) {
        EXPECT_EQ(board[i]["serial"], "1001");
        EXPECT_EQ(board[i]["station"], "line-a");
        EXPECT_EQ(board[i]["port"], "/dev/ttyUSB0");
        EXPECT_EQ(board[i]["firmware_sha256"], kImage1);
    }
    EXPECT_EQ(board[0]["start"], "2026-12-01T08:10:00.000Z");
    EXPECT_EQ(board[0]["outcome"], "failure");
    EXPECT_EQ(board[1]["outcome"], "ok");

    // Four of the seven runs used this image: a1, a2, a3 and b2. The local run h1 used it too and
    // must be absent.
    const Json image = JsonOf({"report", "image", kImage1, "--json"});
    std::vector<std::string> runs;
    for (const Json& run : image) {
        runs.push_back(run["station"].get<std::string>() + " " + run["serial"].get<std::string>() +
                       " " + run["outcome"].get<std::string>());
    }
    EXPECT_THAT(runs, ElementsAre("line-a 1000 ok", "line-a 1001 failure", "line-a 1001 ok",
                                  "line-b 1003 ok"));
}

TEST_F(DatabaseReportRunsTest, a_number_whose_record_has_not_arrived_shows_through_its_events) {
    ledger::SharedLedger b = Station("station_b");
    // Entering run records takes no numbers, so this first lease of the series starts at 1000,
    // although a1's record already names that number.
    b.ClaimLease("S");
    const uint64_t number = b.Reserve("S", {"b9", "/dev/ttyUSB3", "b-pc"}, "b9-reserved");
    ASSERT_EQ(number, 1000u);  // the series' first number, which line A's record a1 names too
    const Json runs = JsonOf({"report", "serial", "1000", "--json"});
    ASSERT_EQ(runs.size(), 2u) << runs.dump();
    EXPECT_EQ(runs[0]["run_id"], "a1");
    EXPECT_EQ(runs[1]["run_id"], "b9");
    // The station shown is station_b-pc, not the b-pc given in the run's identity above.
    EXPECT_EQ(runs[1]["station"], "station_b-pc");
    EXPECT_EQ(runs[1]["port"], "/dev/ttyUSB3");
    // A reservation tells nothing of how the run ended, so the outcome stays open and the message
    // gives the number's state instead.
    EXPECT_EQ(runs[1]["outcome"], "unknown");
    EXPECT_THAT(runs[1]["message"].get<std::string>(), HasSubstr("(reserved)"));
}

TEST_F(DatabaseReportRunsTest, history_lists_the_latest_runs_of_every_station) {
    const ProcessResult latest = Cli({"history", "--last", "3"});
    ASSERT_EQ(latest.ExitCode, 0) << latest.Err;
    const std::vector<std::string> lines = OutputLines(latest.Out);
    // The heading and three runs. The latest three of the seven are b2, b3 and b4, printed oldest
    // first, so 09:10 comes first and 09:30 last.
    ASSERT_EQ(lines.size(), 4u) << latest.Out;
    EXPECT_THAT(lines[0], HasSubstr("STATION"));
    EXPECT_THAT(lines[1], HasSubstr("2026-12-01T09:10:00.000Z  line-b"));
    EXPECT_THAT(lines[3], HasSubstr("2026-12-01T09:30:00.000Z  line-b"));

    const ProcessResult board = Cli({"history", "--serial", "1001", "--json"});
    ASSERT_EQ(board.ExitCode, 0) << board.Err;
    std::vector<std::string> runIds;
    // The JSON form of the history is one record a line, which ParseRunRecord reads back, unlike
    // the single array the reports print.
    for (const std::string& line : OutputLines(board.Out)) {
        const std::optional<RunRecord> record = ParseRunRecord(line);
        ASSERT_TRUE(record) << line;
        EXPECT_EQ(record->Station, "line-a");
        runIds.push_back(record->RunId);
    }
    EXPECT_THAT(runIds, ElementsAre("a2", "a3"));
}

TEST_F(DatabaseReportRunsTest, a_database_that_does_not_answer_gives_no_figures_at_all) {
    // A host that starts with a slash is, to libpq, the folder of a Unix socket. This folder does
    // not exist, so the connection fails at once, with no network wait.
    const std::string nowhere = "postgresql:///nowhere?host=/nonexistent&user=report_r";
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"report", "yield"},
                                               {"report", "serial", "1000"},
                                               {"report", "image", kImage1},
                                               {"history"}}) {
        const ProcessResult result = Cli(command, nowhere);
        EXPECT_EQ(result.ExitCode, 1) << command[1];
        EXPECT_EQ(result.Out, "") << command[1];  // not this machine's own run as the line's
        EXPECT_THAT(result.Err, HasSubstr("from the shared database: cannot reach the database at "
                                          "postgresql:///nowhere"))
            << command[1];
    }
}

}  // namespace
}  // namespace ostra::test
