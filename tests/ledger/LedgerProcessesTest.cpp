/*
 * Runs several processes against one ledger file and checks that they never share a number and
 * that a dead run's numbers fall into doubt. Forked children do the reserving and report to the
 * parent over pipes; the parent collects their exit codes and then reads the ledger. Children
 * leave through _exit, so none of them returns into the test runner. The pipes depend on both
 * sides closing the ends they do not use, because end of file is what tells a reader that the
 * other side is done.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <vector>

#include "ledger/LedgerFixture.h"
#include "support/ChildExec.h"

namespace ostra::test {
namespace {

using enum ledger::SerialEvent;

// A child that reserves two numbers, writes one, and tells the parent through the pipe; then
// it dies without a word (kill) or waits for the parent to close the pipe.
pid_t StartRunInChild(const std::filesystem::path& file, int (&toParent)[2], int (&toChild)[2]) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    close(toParent[0]);
    // Without this the child's own copy of the write end would keep the read loop below from ever
    // seeing end of file.
    close(toChild[1]);
    // Declared outside the try block so that the ledger is still open while the child waits;
    // inside, it would be destroyed before the parent looks.
    std::unique_ptr<ledger::SerialLedger> ledger;
    try {
        ledger = ledger::OpenMachineLedger(file);
        const ledger::RunIdentity run{"child-run", "SIM-2", "bench-1"};
        const uint64_t written = ledger->Reserve("boards", run);
        ledger->MarkWritten("boards", written, run.RunId);
        ledger->Reserve("boards", run);
    } catch (...) {
        _exit(2);
    }
    const char ready = 'r';
    // Sent only after all three ledger calls, so a parent that has read the byte knows both
    // numbers are in the file.
    if (write(toParent[1], &ready, 1) != 1) {
        _exit(3);
    }
    char ignored = 0;
    while (read(toChild[0], &ignored, 1) > 0) {
    }
    _exit(0);  // the run still open: its lock goes with the process
}

TEST_F(LedgerTest, a_dead_runs_numbers_become_in_doubt_and_a_live_runs_stay) {
    auto parent = Open();
    parent->UseSeries(Series());
    const uint64_t mine = parent->Reserve(kCounter, Run("parent-run"));

    int toParent[2];
    int toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = StartRunInChild(File(), toParent, toChild);
    // With the parent's copy closed, a child that exits early makes the read below return 0 and
    // fail the test instead of hanging it.
    close(toParent[1]);
    close(toChild[0]);
    char ready = 0;
    ASSERT_EQ(read(toParent[0], &ready, 1), 1) << "the child's run failed";
    // The child reserves after the parent, so its two numbers follow directly: the first it marks
    // written, the second it leaves reserved.
    const uint64_t written = mine + 1;
    const uint64_t reserved = mine + 2;

    // While the child lives, a new opening leaves its numbers alone.
    {
        auto meanwhile = Open();
        EXPECT_EQ(StateOf(*meanwhile, written), kWritten);
        EXPECT_EQ(StateOf(*meanwhile, reserved), kReserved);
        EXPECT_THROW(meanwhile->Reserve(kCounter, Run("child-run")), ledger::LedgerError)
            << "a run id under way in another process";
    }
    // The kill comes before toChild is closed; the other way round the child could see end of file
    // and leave with 0 instead of 137 (128 + 9).
    ASSERT_EQ(kill(child, SIGKILL), 0);
    EXPECT_EQ(WaitForExitCode(child), 128 + SIGKILL);
    close(toParent[0]);
    close(toChild[1]);

    auto after = Open();
    EXPECT_EQ(StateOf(*after, written), kInDoubt);
    // Both numbers are in doubt now, and this flag is what still tells the one that reached a
    // board from the one only reserved.
    EXPECT_TRUE(after->History(kCounter, written).back().Written);
    EXPECT_EQ(StateOf(*after, reserved), kInDoubt);
    EXPECT_FALSE(after->History(kCounter, reserved).back().Written);
    EXPECT_EQ(StateOf(*after, mine), kReserved) << "the parent's run still holds its lock";
    EXPECT_EQ(FilesIn(File().string() + ".runs").size(), 1u) << "only the live run's lock file";
    ExpectAccountsAgree(Summary(*after));

    parent->EndRun("parent-run");
    EXPECT_TRUE(FilesIn(File().string() + ".runs").empty());
}

TEST_F(LedgerTest, two_processes_reserving_on_one_file_never_share_a_number) {
    {
        // Set up and closed before the forks: an SQLite connection must not be carried into a
        // child process.
        auto ledger = Open();
        ledger->UseSeries(Series(1, 100000));
    }
    constexpr int kEach = 200;
    int pipes[2][2];
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(pipe(pipes[c]), 0);
        children[c] = fork();
        if (children[c] == 0) {
            close(pipes[c][0]);
            try {
                auto ledger = Open();
                for (int i = 0; i < kEach; ++i) {
                    const std::string run = "p" + std::to_string(c) + "-" + std::to_string(i);
                    const uint64_t number = ledger->Reserve(kCounter, Run(run));
                    ledger->MarkWritten(kCounter, number, run);
                    ledger->Commit(kCounter, number, run);
                    ledger->EndRun(run);
                    // A child writes 200 numbers of 8 bytes, 1600 in all, which fits a Linux pipe,
                    // so the second is not held up while the parent drains the first.
                    if (write(pipes[c][1], &number, sizeof number) != sizeof number) {
                        _exit(3);
                    }
                }
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        // Closed before the next fork, so the second child does not inherit it and the first pipe
        // ends when the first child does.
        close(pipes[c][1]);
    }
    std::set<uint64_t> all;
    for (int c = 0; c < 2; ++c) {
        uint64_t number = 0;
        int count = 0;
        while (read(pipes[c][0], &number, sizeof number) == sizeof number) {
            EXPECT_TRUE(all.insert(number).second) << number << " handed out twice";
            ++count;
        }
        close(pipes[c][0]);
        EXPECT_EQ(WaitForExitCode(children[c]), 0);
        EXPECT_EQ(count, kEach);
    }
    auto ledger = Open();
    const ledger::SeriesSummary summary = Summary(*ledger);
    EXPECT_EQ(all.size(), 2u * kEach);
    EXPECT_EQ(summary.Committed, 2u * kEach);
    EXPECT_EQ(summary.Issued, 2u * kEach);
    EXPECT_EQ(*all.rbegin(), 2u * kEach) << "nothing lost between 1 and the mark";
}

TEST_F(LedgerTest, processes_that_make_a_new_ledger_at_once_all_use_it) {
    constexpr int kProcesses = 4;
    // The race lies in the file's first moments: a new file each round, every child let go at
    // the same instant.
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::filesystem::path file = dir_ / ("new-" + std::to_string(round) + ".sqlite");
        int numbers[2];
        int gate[2];
        // One pipe serves all four children; writes this small are atomic on a pipe, so their
        // numbers cannot mix.
        ASSERT_EQ(pipe(numbers), 0);
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int c = 0; c < kProcesses; ++c) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(numbers[0]);
                // The gate opens only when every copy of its write end is closed, the parent's and
                // each child's, so no child starts before all four are running.
                close(gate[1]);
                char go = 0;
                while (read(gate[0], &go, 1) > 0) {
                }
                try {
                    auto ledger = ledger::OpenMachineLedger(file);
                    ledger->UseSeries(Series());
                    const uint64_t number = ledger->Reserve(kCounter, Run("p" + std::to_string(c)));
                    // _exit skips the ledger's destructor and no EndRun was called, which leaves
                    // the run open and its number in doubt for the last check.
                    _exit(write(numbers[1], &number, sizeof number) == sizeof number ? 0 : 3);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "process %d: %s\n", c, error.what());
                    _exit(2);
                }
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);  // go
        close(numbers[1]);
        std::set<uint64_t> reserved;
        uint64_t number = 0;
        while (read(numbers[0], &number, sizeof number) == sizeof number) {
            reserved.insert(number);
        }
        close(numbers[0]);
        for (pid_t child : children) {
            EXPECT_EQ(WaitForExitCode(child), 0);
        }
        // Four numbers in a row from kFirst show that the later UseSeries calls joined the series
        // instead of starting it again.
        EXPECT_EQ(reserved, (std::set<uint64_t>{kFirst, kFirst + 1, kFirst + 2, kFirst + 3}));
        auto ledger = ledger::OpenMachineLedger(file);
        EXPECT_EQ(Summary(*ledger).InDoubt, 4u) << "every child ended without a word";
    }
}

}  // namespace
}  // namespace ostra::test
