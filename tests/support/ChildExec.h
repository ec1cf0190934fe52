#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

namespace ostra::test {

// In a forked child: becomes the program with these arguments, or ends with 127 when it
// cannot be started.
[[noreturn]] inline void ExecInChild(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// The exit code a shell would tell: the child's own, or 128 and the signal that ended it.
inline int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for the child to end; its exit code as above.
inline int WaitForExitCode(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ExitCodeOf(status);
}

}  // namespace ostra::test
