/*
 * Runs the serials command of the command line tool as a separate process on a prepared ledger and
 * checks its JSON, its table, its messages and its exit codes. The fixture keeps a ledger open
 * with a run under way, so the tool works on a file that another process is using. In these tests
 * 0 means success, 1 a request the ledger cannot meet and 2 a call without a settlement choice.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ledger/LedgerFixture.h"

namespace ostra::test {
namespace {

using enum ledger::SerialEvent;

// Prepares the ledger each test starts from: in "boards" 1000 is committed, 1001 void, 1002 in
// doubt after being written, 1003 reserved by the live run and 1500 found; "macs" is still unused.
class SerialsCliTest : public LedgerTest {
  protected:
    // Two series; "boards" with a number in each state, one run still under way.
    void SetUp() override {
        auto ledger = Open();
        ledger->UseSeries(Series());
        ledger->UseSeries({"macs", "bench-1", 16, 4095});
        const uint64_t committed = ledger->Reserve(kCounter, Run("a"));
        ledger->MarkWritten(kCounter, committed, "a");
        ledger->Commit(kCounter, committed, "a");
        // The inner Reserve runs first and its number goes straight to Release, which leaves 1001
        // void.
        ledger->Release(kCounter, ledger->Reserve(kCounter, Run("b")), "b");
        doubtful_ = ledger->Reserve(kCounter, Run("c"));
        ledger->MarkWritten(kCounter, doubtful_, "c");
        ledger->EndRun("c");  // ended without a word: in doubt
        // 1500 lies inside the range but was never handed out, so it is entered as found and the
        // mark does not move up to it.
        ledger->Keep(kCounter, 1500, Run("d"));
        ledger->EndRun("a");
        ledger->EndRun("b");
        ledger->EndRun("d");
        live_ = Open();
        live_->Reserve(kCounter, Run("live"));  // this process holds the run's lock
    }

    ProcessResult Cli(std::vector<std::string> args,
                      const std::map<std::string, std::string>& env = {}) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, env);
    }

    uint64_t doubtful_ = 0;
    // A member and not a local of SetUp, because closing it would end the hold on the run's lock
    // and 1003 would no longer count as reserved by a live run.
    std::unique_ptr<ledger::SerialLedger> live_;
};

TEST_F(SerialsCliTest, json_lists_every_series_with_its_accounts) {
    const ProcessResult result = Cli({"serials", "--json", "--ledger", File().string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const nlohmann::json list = nlohmann::json::parse(result.Out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    // Issued is 4 for 1000 to 1003: one each committed, void, in doubt and reserved. The found
    // 1500 is counted apart and leaves next at 1004. The whole object is compared, so a missing or
    // extra key fails as well.
    const nlohmann::json expected = {{"counter", "boards"}, {"store", "bench-1"}, {"first", 1000},
                                     {"last", 1999},        {"next", 1004},       {"issued", 4},
                                     {"reserved", 1},       {"written", 0},       {"committed", 1},
                                     {"in_doubt", 1},       {"void", 1},          {"found", 1}};
    EXPECT_EQ(list[0], expected);
    EXPECT_EQ(list[1]["counter"], "macs");
    EXPECT_EQ(list[1]["issued"], 0);
    // With nothing handed out, next is the first number of the range.
    EXPECT_EQ(list[1]["next"], 16);
}

TEST_F(SerialsCliTest, the_environment_names_the_ledger_and_counter_picks_a_series) {
    // No --ledger is given, so the tool can find the file only through the environment.
    const ProcessResult result =
        Cli({"serials", "--json", "--counter", "macs"}, {{"OSTRA_LEDGER", File().string()}});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const nlohmann::json list = nlohmann::json::parse(result.Out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["counter"], "macs");

    // An unknown counter is an error with a message, not an empty list.
    const ProcessResult unknown =
        Cli({"serials", "--counter", "nope", "--ledger", File().string()});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_NE(unknown.Err.find("series nope is not in the ledger"), std::string::npos);
}

TEST_F(SerialsCliTest, the_table_names_the_states_for_people) {
    const ProcessResult result = Cli({"serials", "--ledger", File().string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<std::string> lines = OutputLines(result.Out);
    // A heading and one line for each of the two series.
    ASSERT_EQ(lines.size(), 3u) << result.Out;
    EXPECT_NE(lines[0].find("IN_DOUBT"), std::string::npos);
    // rfind with position 0 looks only at the start of the line, so this is a prefix test.
    EXPECT_EQ(lines[1].rfind("boards", 0), 0u);
}

TEST_F(SerialsCliTest, settle_moves_a_number_in_doubt_and_show_tells_its_history) {
    const std::string number = std::to_string(doubtful_);
    const ProcessResult refused =
        Cli({"serials", "settle", std::to_string(kFirst), "--void", "--reason", "lost", "--counter",
             kCounter, "--ledger", File().string()});
    EXPECT_EQ(refused.ExitCode, 1) << "a committed number is no number in doubt";

    // Neither --void nor another settlement is named; the code 2 sets this apart from the ledger's
    // refusal above, which gives 1.
    const ProcessResult noChoice =
        Cli({"serials", "settle", number, "--reason", "lost", "--ledger", File().string()});
    EXPECT_EQ(noChoice.ExitCode, 2);

    const ProcessResult settled =
        Cli({"serials", "settle", number, "--void", "--reason", "board scrapped", "--counter",
             kCounter, "--ledger", File().string()});
    ASSERT_EQ(settled.ExitCode, 0) << settled.Err;
    // live_ was opened before the tool ran, so it has to read the state from the file to see a
    // change made by another process.
    EXPECT_EQ(StateOf(*live_, doubtful_), kVoid);

    // No counter is given although 1002 also lies in the range of "macs"; only "boards" has events
    // for it.
    const ProcessResult shown = Cli({"serials", "show", number, "--ledger", File().string()});
    ASSERT_EQ(shown.ExitCode, 0) << shown.Err;
    const std::vector<std::string> lines = OutputLines(shown.Out);
    ASSERT_EQ(lines.size(), 5u) << shown.Out;  // heading, reserved, written, in_doubt, void
    EXPECT_NE(lines[3].find("in_doubt"), std::string::npos);
    EXPECT_NE(lines[3].find("written"), std::string::npos);
    // The check above would also match "not written", so this one is needed to tell the two apart.
    EXPECT_EQ(lines[3].find("not written"), std::string::npos);
    EXPECT_NE(lines[4].find("board scrapped"), std::string::npos);
}

}  // namespace
}  // namespace ostra::test
