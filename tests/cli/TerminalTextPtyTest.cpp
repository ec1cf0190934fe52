// Texts from outside reach a terminal escaped, and a pipe as they are.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "cli/CliRun.h"
#include "support/ChildExec.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs ostra-cli with stdout and stderr on a pseudo-terminal; returns what the terminal got.
std::string RunOnTerminal(const std::vector<std::string>& args) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const std::string slavePath = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);  // the bytes as written, no "\r" added
        tcsetattr(slave, TCSANOW, &raw);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        ExecInChild(OSTRA_CLI_PATH, args);
    }
    std::string text;
    char buffer[4096];
    // The terminal's reads end with EIO once the tool has gone and closed its side.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    waitpid(child, nullptr, 0);
    close(master);
    return text;
}

TEST(TerminalTextPtyTest, a_version_text_with_an_escape_sequence_and_a_bell_is_shown_not_obeyed) {
    TempDir dir;
    const std::string version = "A51xV 1.0\x1b]0;owned\x07\x1b[2J";
    WriteFileText(dir / "fw.bin", std::string(16, '\xff') + version + std::string(1, '\0'));
    const std::vector<std::string> args = {"version", (dir / "fw.bin").string(), "A51xV"};

    const std::string shown = RunOnTerminal(args);
    EXPECT_THAT(shown, HasSubstr("A51xV 1.0\\x1b]0;owned\\x07\\x1b[2J\n"));
    EXPECT_THAT(shown, Not(HasSubstr("\x1b"))) << "a raw escape reached the terminal";
    EXPECT_THAT(shown, Not(HasSubstr("\x07")));

    const ProcessResult piped = RunCli(args);
    EXPECT_EQ(piped.Out, version + "\n") << "a pipe gets the bytes as they are";
}

TEST(TerminalTextPtyTest, a_file_name_in_an_error_on_stderr_is_escaped_too) {
    TempDir dir;
    const std::string shown = RunOnTerminal({"image", (dir / "bell\x07.hex").string()});
    EXPECT_THAT(shown, HasSubstr("bell\\x07.hex"));
    EXPECT_THAT(shown, Not(HasSubstr("\x07")));
}

TEST(TerminalTextPtyTest, several_ports_redraw_their_lines_and_show_what_comes_from_outside) {
    TempDir dir;
    WriteFileText(dir / "fw.bin", std::string(600, '\x42'));
    const std::string odd = (dir / "tty\x1b[2J\x07").string();
    const std::string shown = RunOnTerminal(
        {"program", "--port", "SIM", "--port", odd, "--firmware", (dir / "fw.bin").string()});

    // The status lines are redrawn in place: the sequences reach the terminal as they are.
    EXPECT_THAT(shown, HasSubstr("F\x1b[J")) << shown;
    EXPECT_THAT(shown, Not(HasSubstr("\\x1b[2F"))) << "a redraw was shown as text";
    // The odd port's name, in its status line and its log lines, is shown, not obeyed.
    const std::string escaped = (dir / "tty\\x1b[2J\\x07").string();
    EXPECT_THAT(shown, HasSubstr(escaped + ": opening serial port " + escaped));
    EXPECT_THAT(shown, Not(HasSubstr("\x1b[2J")));
    EXPECT_THAT(shown, Not(HasSubstr("\x07")));
    EXPECT_THAT(shown, HasSubstr("1 of 2 boards programmed"));
}

}  // namespace
}  // namespace ostra::test
