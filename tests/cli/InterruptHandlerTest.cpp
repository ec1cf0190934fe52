// Ctrl-C in the tool: the first asks the job to stop, the second ends the tool at once and still
// says where the device's EEPROM is kept. Run in a child process, which the second one ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/Interrupt.h"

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
    int status = 0;
    waitpid(child, &status, 0);
    end.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

}  // namespace
}  // namespace ostra::cli
