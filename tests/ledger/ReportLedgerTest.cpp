// report serial: the machine's ledger adds the runs of a board that this user's run log lacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ledger/SerialLedger.h"
#include "platform/HostName.h"
#include "programming/ReportRuns.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

TEST(ReportLedgerTest, runs_known_only_to_the_ledger_join_the_logged_ones_once_each) {
    TempDir dir;
    // The folders come with an environment that is passed to the tool below, so it reads the run
    // log written here and not that of the user running the tests.
    const UserFolderSetup folders = UserFoldersIn(dir.path());
    const std::filesystem::path file = dir / "ledger.sqlite";
    {
        const auto ledger = ledger::OpenMachineLedger(file);
        ledger->UseSeries({"S", "bench-9", 100, 199});
        // Another user's window on this machine: in the ledger, not in this user's log.
        const uint64_t number = ledger->Reserve("S", {"run-other", "SIM-2", "bench-9"});
        ASSERT_EQ(number, 100u);
        ledger->MarkWritten("S", number, "run-other");
        // This is the last event of run-other, and it decides both the failure outcome and the
        // in_doubt in the message expected below.
        ledger->MarkInDoubt("S", number, "run-other");
        ledger->EndRun("run-other");
        // This user's run, logged and in the ledger: listed once, from the log.
        ledger->Keep("S", number, {"run-mine", "SIM", "bench-9"});
        // The number is committed by now, as keeping a number in doubt commits it. The report
        // still has to show run-other as in doubt, so it must judge each run by its own events and
        // not by the number's state.
        ledger->EndRun("run-mine");
    }
    std::filesystem::create_directories(folders.State);
    // The start in 2099 lies after the clock time the ledger gave run-other, which is why
    // run-other is expected first and run-mine second.
    WriteFileText(folders.State / "runs.jsonl",
                  "{\"start\":\"2099-01-01T00:00:00.000Z\",\"duration_ms\":900,\"port\":\"SIM\","
                  "\"outcome\":\"ok\",\"serial\":\"100\",\"serial_kept\":true,\"series\":\"S\","
                  "\"station\":\"bench-9\",\"run_id\":\"run-mine\",\"firmware_sha256\":\"ab\"}\n");

    const ProcessResult result =
        RunProcess({OSTRA_CLI_PATH, "report", "serial", "100", "--ledger", file.string(), "--json"},
                   folders.Environment);
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const Json runs = Json::parse(result.Out);
    // Three would mean that run-mine was listed from both the log and the ledger.
    ASSERT_EQ(runs.size(), 2u) << result.Out;
    EXPECT_EQ(runs[0]["run_id"], "run-other");
    // The ledger names the machine its runs ran on.
    EXPECT_EQ(runs[0]["station"], ThisHostName());
    EXPECT_EQ(runs[0]["port"], "SIM-2");
    EXPECT_EQ(runs[0]["outcome"], "failure");
    // The ledger calls above never pass a firmware digest, so a run known only from there has
    // none. The "ab" of run-mine below shows that its entry came from the log.
    EXPECT_EQ(runs[0]["firmware_sha256"], "");
    EXPECT_THAT(runs[0]["message"].get<std::string>(), HasSubstr("serial ledger only (in_doubt)"));
    EXPECT_EQ(runs[1]["run_id"], "run-mine");
    EXPECT_EQ(runs[1]["firmware_sha256"], "ab");

    // Without the ledger the log alone answers.
    const ProcessResult logOnly = RunProcess({OSTRA_CLI_PATH, "report", "serial", "100", "--ledger",
                                              (dir / "none.sqlite").string(), "--json"},
                                             folders.Environment);
    // A missing ledger is no failure: the notice goes to the error output, so the standard output
    // still parses as JSON.
    ASSERT_EQ(logOnly.ExitCode, 0) << logOnly.Err;
    EXPECT_EQ(Json::parse(logOnly.Out).size(), 1u);
    EXPECT_THAT(logOnly.Err, HasSubstr("No serial ledger at"));
    // Reporting only reads, so it must not leave a new ledger behind at the path it was given.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.sqlite"));
}

TEST(ReportLedgerTest, a_run_from_the_ledger_ends_as_its_last_telling_event_says) {
    // The entries differ in nothing but their kind, so the outcome can depend only on the sequence
    // of events.
    auto event = [](ledger::SerialEvent kind) {
        ledger::LedgerEntry entry;
        entry.Counter = "S";
        entry.Number = 5;
        entry.Event = kind;
        entry.RunId = "r";
        entry.Machine = "bench-2";
        entry.Time = "2026-12-16T05:00:00.000Z";
        return entry;
    };
    using ledger::SerialEvent;
    // A commit means ok, while void and in doubt both mean failure. A lone reservation says
    // nothing about how the run ended, hence unknown.
    const struct {
        std::vector<SerialEvent> Events;
        const char* Outcome;
    } cases[] = {
        {{SerialEvent::kReserved, SerialEvent::kWritten, SerialEvent::kCommitted}, "ok"},
        {{SerialEvent::kReserved, SerialEvent::kVoid}, "failure"},
        {{SerialEvent::kReserved, SerialEvent::kWritten, SerialEvent::kInDoubt}, "failure"},
        {{SerialEvent::kReserved}, "unknown"},
    };
    for (const auto& c : cases) {
        std::vector<ledger::LedgerEntry> events;
        for (const SerialEvent kind : c.Events) {
            events.push_back(event(kind));
        }
        // The serial is passed as text next to the events and must appear unchanged in the record,
        // whatever the numeric Number in the entries.
        const RunRecord run = RunFromLedger(events, "5");
        EXPECT_EQ(run.Outcome, c.Outcome) << ledger::EventName(c.Events.back());
        EXPECT_EQ(run.Station, "bench-2");
        EXPECT_EQ(run.Serial, "5");
        EXPECT_EQ(run.Start, "2026-12-16T05:00:00.000Z");
    }
}

}  // namespace
}  // namespace ostra::test
