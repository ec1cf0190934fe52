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
#include "programmer/HexWriter.h"
#include "support/ChildExec.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs ostra-cli with stdout and stderr on a pseudo-terminal; returns what the terminal got.
// dataHome: where its data (EEPROM backups) go, if it keeps any.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& dataHome = "") {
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
        if (!dataHome.empty()) {
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        }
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

// A station's operator on a terminal: the port's line in place, PASS green, FAIL red with the
// bell, the counts at the foot; --quiet keeps the bell still.
TEST(TerminalTextPtyTest, a_station_shows_each_port_in_place_with_pass_fail_and_the_counts) {
    TempDir dir;
    std::vector<uint8_t> firmware(2048, 0x3C);
    std::filesystem::create_directory(dir / "Firmware");
    WriteIntelHexFile((dir / "Firmware" / "s.hex").string(), firmware.data(), firmware.size());
    WriteFileText(dir / "ostra.INI",
                  "[VERSION]\nInfo_1=Station\n\n[ITEM_1]\nNAME=Board\nFirmware=s.hex\n"
                  "Processor_1=ATmega48\n");
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "with the bell");
        // The second board's line goes dead while its flash is written.
        SimProcess sim({"--chip", "ATmega48", "--boards", "2", "--swap-gap", "100",
                        "--board-dead-after", "2:1500"});
        std::vector<std::string> args = {
            "station", "--item",   "1",        "--catalog", (dir / "ostra.INI").string(),
            "--port",  sim.Path(), "--boards", "2"};
        if (quiet) {
            args.push_back("--quiet");
        }
        const std::string shown = RunOnTerminal(args, (dir / "data").string());
        const std::string port = sim.Path() + "  ";
        EXPECT_THAT(shown, HasSubstr(port + "-  waiting for a board\n")) << shown;
        EXPECT_THAT(shown, HasSubstr(port + "ATmega48  Programming/Verifying flash... "));
        EXPECT_THAT(shown, HasSubstr("\x1b[32m" + port +
                                     "ATmega48  PASS: take the board off"
                                     "\x1b[0m\n"));
        EXPECT_THAT(shown,
                    HasSubstr("\x1b[31m" + port + "ATmega48  FAIL Programmer not connected: take"));
        EXPECT_THAT(shown, HasSubstr(": take the board off\x1b[0m\n"));
        EXPECT_THAT(shown, HasSubstr("\n1 programmed, 0 failed, yield 100%\n"));
        EXPECT_THAT(shown, HasSubstr("\n1 programmed, 1 failed, yield 50%\n"));
        EXPECT_THAT(shown, HasSubstr("\x1b[J1 programmed, 1 failed\n"));
        if (quiet) {
            EXPECT_THAT(shown, Not(HasSubstr("\x07")));
        } else {
            EXPECT_THAT(
                shown,
                HasSubstr("take the board off\x1b[0m\n1 programmed, 0 failed, yield 100%\n\x07"));
        }
    }
}

}  // namespace
}  // namespace ostra::test
