// Every way a run can be ended from outside (SIGTERM, SIGHUP, a stdout whose reader has gone)
// ends it as Ctrl-C does: at the next block, with the EEPROM backup named and the run recorded.
// ostra-cli runs against ostra-sim on a pseudo-terminal, paced at 9600 baud, so that each phase
// lasts far longer than it takes to hear of it and act.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/ChildExec.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ostra-cli in the background with stdout and stderr on pipes of their own.
class CliRun {
  public:
    // stdoutGone: stdout is a pipe whose reader has already gone when the tool starts.
    CliRun(const std::vector<std::string>& args, const UserFolderSetup& folders, bool stdoutGone) {
        // Only the tool's stdout and stderr stay open in it, so that the test's closing its
        // end of stdout leaves that pipe without a reader.
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        if (stdoutGone) {
            close(out[0]);
            out[0] = -1;
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // As a shell starts a foreground job, whatever the test was started from: SIGPIPE
            // at its default would end the tool at once.
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
                std::signal(signal, SIG_DFL);
            }
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (const auto& [name, value] : folders.Environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            ExecInChild(OSTRA_CLI_PATH, args);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~CliRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseStdout();
        if (err_ >= 0) {
            close(err_);
        }
    }

    // Reads until stdout holds the text or both outputs end; true when it came.
    bool WaitForStdout(const std::string& text) {
        while (outText_.find(text) == std::string::npos) {
            if (!ReadMore()) {
                return false;
            }
        }
        return true;
    }

    // The reader of stdout goes away, as "| head" does.
    void CloseStdout() {
        if (out_ >= 0) {
            close(out_);
            out_ = -1;
        }
    }
    void Signal(int signal) { kill(pid_, signal); }

    // Waits for the end; returns the exit code.
    int Finish() {
        while (ReadMore()) {
        }
        const int code = test::WaitForExitCode(pid_);
        pid_ = -1;
        return code;
    }

    const std::string& Out() const { return outText_; }
    const std::string& Err() const { return errText_; }

  private:
    // Reads what either output has; false when both have ended.
    bool ReadMore() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0) {
            return false;
        }
        if (poll(fds, 2, -1) < 0) {
            return errno == EINTR;
        }
        bool open = false;
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_ : err_;
            if (fd < 0) {
                continue;
            }
            if (fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fd);
                    fd = -1;
                    continue;
                }
                (i == 0 ? outText_ : errText_).append(buffer, static_cast<std::size_t>(n));
            }
            open = true;
        }
        return open;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
};

enum class Ending { kSigterm, kSighup, kStdoutGone, kJsonStdoutGone };

struct EndingCase {
    const char* Name;
    Ending How;
    // The log line after which the run is ended; none: stdout is gone before the run starts.
    const char* After;
    bool BackupNamed;  // the run stops after the EEPROM backup was saved
    bool Completes;    // the run has nothing more to write until it is done, and so finishes
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.Name;
}

class RunEndingsTest : public ::testing::TestWithParam<EndingCase> {
  protected:
    void SetUp() override {
        // The EEPROM holds something in every block and the firmware fills 16 pages, so that
        // reading and writing each take a second or so at 9600 baud.
        std::string eeprom(512, '\0'), firmware(512, '\0');
        for (std::size_t i = 0; i < 512; ++i) {
            eeprom[i] = static_cast<char>(i * 7 + 3);
            firmware[i] = static_cast<char>(i * 13 + 1);
        }
        WriteFileText(dir / "eeprom.bin", eeprom);
        WriteFileText(dir / "firmware.bin", firmware);
    }

    // The last line of the run log, as JSON; null when there is none.
    nlohmann::json LastRecord() {
        const std::vector<std::string> lines =
            OutputLines(ReadFileText(folders.State / "runs.jsonl"));
        return lines.empty() ? nlohmann::json() : nlohmann::json::parse(lines.back());
    }

    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
};

// The path after "eeprom backup kept in " in the text; empty when there is none.
std::string NamedBackup(const std::string& text) {
    static const std::string kKept = "eeprom backup kept in ";
    const std::size_t at = text.find(kKept);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + kKept.size();
    return text.substr(start, text.find('\n', start) - start);
}

TEST_P(RunEndingsTest, the_run_stops_as_by_ctrl_c_names_the_backup_and_is_recorded) {
    const EndingCase& c = GetParam();
    const bool json = c.How == Ending::kJsonStdoutGone;
    const bool stdoutGone = c.How == Ending::kStdoutGone || json;
    SimProcess sim(
        {"--chip", "ATmega8", "--baud", "9600", "--eeprom", (dir / "eeprom.bin").string()});
    std::vector<std::string> args = {"program", "--port", sim.Path(), "--firmware",
                                     (dir / "firmware.bin").string()};
    if (json) {
        args.push_back("--json");
    }
    CliRun cli(args, folders, stdoutGone && c.After == nullptr);

    if (c.After != nullptr) {
        const std::string line =
            json ? std::string("\"line\":\"") + c.After + "\"" : std::string(c.After) + "\n";
        ASSERT_TRUE(cli.WaitForStdout(line)) << cli.Out() << cli.Err();
        switch (c.How) {
            case Ending::kSigterm:
                cli.Signal(SIGTERM);
                break;
            case Ending::kSighup:
                cli.Signal(SIGHUP);
                break;
            case Ending::kStdoutGone:
            case Ending::kJsonStdoutGone:
                cli.CloseStdout();
                break;
        }
    }
    const int exitCode = cli.Finish();
    const std::string said = cli.Out() + cli.Err();

    const nlohmann::json record = LastRecord();
    ASSERT_FALSE(record.is_null()) << "no run record\n" << said;
    const std::string recordedBackup = record["eeprom_backup"];
    if (c.Completes) {
        EXPECT_EQ(exitCode, 0) << said;
        EXPECT_THAT(said, HasSubstr("done without any problem.\n"));
        EXPECT_EQ(record["outcome"], "ok");
        EXPECT_TRUE(std::filesystem::exists(recordedBackup)) << recordedBackup;
        return;
    }
    EXPECT_EQ(exitCode, 1) << said;
    EXPECT_THAT(said, HasSubstr("programming interrupted: Aborted.\n"));
    EXPECT_THAT(said, Not(HasSubstr("done without any problem.")));
    EXPECT_EQ(record["outcome"], "link_error");
    EXPECT_EQ(record["code"], 14);
    const std::string named = NamedBackup(said);
    if (c.BackupNamed) {
        ASSERT_FALSE(named.empty()) << said;
        EXPECT_TRUE(std::filesystem::exists(named)) << named;
        EXPECT_EQ(recordedBackup, named);
    } else {
        EXPECT_EQ(named, "") << said;
        EXPECT_EQ(recordedBackup, "");
    }
    if (stdoutGone) {
        EXPECT_THAT(cli.Err(), HasSubstr("cannot write to stdout: stopping the run\n"));
    }
}

constexpr const char* kEnabling = "enabling programming mode";
constexpr const char* kReading = "reading eeprom...";
constexpr const char* kErasing = "erasing chip";
constexpr const char* kEeprom = "programming eeprom...";
constexpr const char* kFlash = "programming flash...";

INSTANTIATE_TEST_SUITE_P(
    Endings, RunEndingsTest,
    ::testing::Values(
        EndingCase{"sigterm_before_the_eeprom_is_read", Ending::kSigterm, kEnabling, false, false},
        EndingCase{"sigterm_while_the_eeprom_is_read", Ending::kSigterm, kReading, false, false},
        EndingCase{"sigterm_at_the_erase", Ending::kSigterm, kErasing, true, false},
        EndingCase{"sigterm_while_the_eeprom_is_written", Ending::kSigterm, kEeprom, true, false},
        EndingCase{"sigterm_while_the_flash_is_written", Ending::kSigterm, kFlash, true, false},
        EndingCase{"sighup_before_the_eeprom_is_read", Ending::kSighup, kEnabling, false, false},
        EndingCase{"sighup_while_the_eeprom_is_read", Ending::kSighup, kReading, false, false},
        EndingCase{"sighup_at_the_erase", Ending::kSighup, kErasing, true, false},
        EndingCase{"sighup_while_the_eeprom_is_written", Ending::kSighup, kEeprom, true, false},
        EndingCase{"sighup_while_the_flash_is_written", Ending::kSighup, kFlash, true, false},
        // A gone stdout is heard of at the next log line: there the run stops.
        EndingCase{"stdout_gone_from_the_start", Ending::kStdoutGone, nullptr, false, false},
        // The next line comes once the EEPROM is read and saved, just before the erase.
        EndingCase{"stdout_gone_while_the_eeprom_is_read", Ending::kStdoutGone, kReading, true,
                   false},
        EndingCase{"stdout_gone_at_the_erase", Ending::kStdoutGone, kErasing, true, false},
        EndingCase{"stdout_gone_while_the_eeprom_is_written", Ending::kStdoutGone, kEeprom, true,
                   false},
        // Nothing is written until the flash is done: the board is programmed whole.
        EndingCase{"stdout_gone_while_the_flash_is_written", Ending::kStdoutGone, kFlash, true,
                   true},
        // With --json, progress is written several times a second: it stops within the flash.
        EndingCase{"json_stdout_gone_while_the_flash_is_written", Ending::kJsonStdoutGone, kFlash,
                   true, false}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace ostra::test
