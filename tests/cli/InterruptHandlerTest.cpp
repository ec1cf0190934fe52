// Ctrl-C in the tool: the first asks the job to stop, the second ends the tool at once and still
// says where the device's EEPROM is kept. Run in a child process, which the second one ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/Interrupt.h"
#include "support/ChildExec.h"

namespace ostra::cli {
namespace {

struct ChildEnd {
    std::string Output;  // stdout and stderr, in order
    int ExitCode = -1;
};

template <typename Body>
ChildEnd RunInChild(Body body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // As in a foreground job, whatever the test was started from.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            std::signal(signal, SIG_DFL);
        }
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        body();
        _exit(0);
    }
    close(fds[1]);
    ChildEnd end;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        end.Output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    end.ExitCode = test::WaitForExitCode(child);
    return end;
}

void Say(const char* text) {
    if (write(STDOUT_FILENO, text, std::char_traits<char>::length(text)) < 0) {
        _exit(99);
    }
}

TEST(InterruptHandlerTest, the_first_ctrl_c_asks_for_a_stop_and_the_program_goes_on) {
    const ChildEnd end = RunInChild([] {
        InstallInterruptHandler();
        Say(InterruptRequested() ? "asked\n" : "not asked\n");
        raise(SIGINT);
        Say(InterruptRequested() ? "asked\n" : "not asked\n");
    });
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_EQ(end.Output, "not asked\n\nstopping; Ctrl-C again quits at once\nasked\n");
}

TEST(InterruptHandlerTest, the_second_ctrl_c_ends_at_once_after_the_farewell) {
    const struct {
        const char* Farewell;
        const char* Printed;
    } cases[] = {{"", ""},
                 {"eeprom backup kept in /tmp/ATmega644P-1.eep.hex\n",
                  "eeprom backup kept in /tmp/ATmega644P-1.eep.hex\n"}};
    for (const auto& c : cases) {
        const ChildEnd end = RunInChild([&c] {
            InstallInterruptHandler();
            SetInterruptFarewell("an earlier text\n");
            SetInterruptFarewell(c.Farewell);
            raise(SIGINT);
            raise(SIGINT);
            Say("went on after the second Ctrl-C\n");
        });
        EXPECT_EQ(end.ExitCode, 128 + SIGINT) << c.Farewell;
        EXPECT_EQ(end.Output, std::string("\nstopping; Ctrl-C again quits at once\n") + c.Printed);
    }
}

TEST(InterruptHandlerTest, sigterm_stops_as_ctrl_c_does_and_a_second_one_quits) {
    const ChildEnd end = RunInChild([] {
        InstallInterruptHandler();
        SetInterruptFarewell("eeprom backup kept in /tmp/ATmega8-1.eep.hex\n");
        raise(SIGTERM);
        Say(InterruptRequested() ? "asked\n" : "not asked\n");
        raise(SIGTERM);
        Say("went on after the second SIGTERM\n");
    });
    EXPECT_EQ(end.ExitCode, 128 + SIGTERM);
    EXPECT_EQ(end.Output,
              "\nterminated: stopping; a second SIGTERM or Ctrl-C quits at once\nasked\n"
              "eeprom backup kept in /tmp/ATmega8-1.eep.hex\n");
}

TEST(InterruptHandlerTest, a_hangup_stops_the_job_and_never_quits_however_often_it_comes) {
    // A closing terminal's hangup may come twice: once from the terminal, once from the shell.
    const ChildEnd end = RunInChild([] {
        InstallInterruptHandler();
        raise(SIGHUP);
        raise(SIGHUP);
        Say(InterruptRequested() ? "asked\n" : "not asked\n");
    });
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_EQ(end.Output, "\nhangup: stopping\n\nhangup: stopping\nasked\n");
}

TEST(InterruptHandlerTest, a_hangup_ignored_from_the_start_as_nohup_does_stays_ignored) {
    const ChildEnd end = RunInChild([] {
        std::signal(SIGHUP, SIG_IGN);
        InstallInterruptHandler();
        raise(SIGHUP);
        Say(InterruptRequested() ? "asked\n" : "not asked\n");
    });
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_EQ(end.Output, "not asked\n");
}

TEST(InterruptHandlerTest, a_write_to_a_pipe_without_reader_fails_instead_of_ending_the_tool) {
    const ChildEnd end = RunInChild([] {
        InstallInterruptHandler();
        int fds[2];
        if (pipe(fds) != 0) {
            _exit(98);
        }
        close(fds[0]);
        const bool failed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
        Say(failed ? "write failed\n" : "write went through\n");
        Say(InterruptRequested() ? "asked\n" : "not asked\n");
    });
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_EQ(end.Output, "write failed\nnot asked\n");
}

// The windows hear these only while a run goes on; afterwards a SIGTERM ends the program as it
// did before, and a request heard during the run is still there to be acted on.
TEST(InterruptHandlerTest, once_removed_a_sigterm_ends_the_program_and_a_heard_request_stays) {
    const ChildEnd end = RunInChild([] {
        InstallInterruptHandler();
        raise(SIGHUP);
        RemoveInterruptHandler();
        Say(InterruptRequested() ? "heard\n" : "lost\n");
        raise(SIGTERM);
        Say("still running\n");
    });
    EXPECT_EQ(end.ExitCode, 128 + SIGTERM);
    EXPECT_EQ(end.Output, "\nhangup: stopping\nheard\n");
}

}  // namespace
}  // namespace ostra::cli
