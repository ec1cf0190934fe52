// A FIFO where the run log should be never holds up a run or history.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;

// Runs ostra-cli as a child process in user folders where runs.jsonl is a named pipe instead of a
// file. Both tests need the command to come back on its own. Programming keeps its success and
// only adds why the record is missing, while history, which has nothing else to show, fails.
class RunLogFifoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folders.State);
        // Opening a FIFO normally blocks until its other end is opened too, and no test opens one,
        // so a plain open would hang here. The folder must exist first, as mkfifo creates no
        // parents.
        ASSERT_EQ(mkfifo((folders.State / "runs.jsonl").c_str(), 0600), 0);
    }
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, folders.Environment);
    }

    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
};

TEST_F(RunLogFifoTest, a_run_ends_as_it_went_and_says_the_record_was_not_written) {
    WriteFileText(dir / "fw.bin", std::string(64, '\x42'));
    const ProcessResult run =
        Cli({"program", "--port", "SIM:ATmega8", "--firmware", (dir / "fw.bin").string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("done without any problem.\nrun record not written: Cannot "
                                   "append to " +
                                   (folders.State / "runs.jsonl").string() +
                                   ": it is not a regular file\n"));
}

TEST_F(RunLogFifoTest, history_says_what_is_wrong_at_once) {
    const ProcessResult history = Cli({"history"});
    EXPECT_EQ(history.ExitCode, 1);
    EXPECT_THAT(history.Err, HasSubstr("Cannot read " + (folders.State / "runs.jsonl").string() +
                                       ": it is not a regular file"));
}

}  // namespace
}  // namespace ostra::test
