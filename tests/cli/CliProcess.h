#pragma once

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildExec.h"

namespace ostra::test {

// ostra-cli running in the background, its stdout and stderr read line by line; env adds to
// or replaces its environment.
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& args, const std::string& dataHome,
               const std::map<std::string, std::string>& env = {}) {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // As a shell starts a foreground job: a background job would ignore Ctrl-C.
            std::signal(SIGINT, SIG_DFL);
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            for (const auto& [name, value] : env) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            ExecInChild(OSTRA_CLI_PATH, args);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // Reads until the line appears or the output ends; true when it appeared.
    bool WaitForLine(const std::string& line) {
        while (true) {
            const std::size_t at = text_.find(line + "\n");
            if (at != std::string::npos) {
                return true;
            }
            if (!ReadMore()) {
                return false;
            }
        }
    }

    // Reads until the text appears anywhere or the output ends; true when it appeared.
    bool WaitForText(const std::string& text) {
        while (text_.find(text) == std::string::npos) {
            if (!ReadMore()) {
                return false;
            }
        }
        return true;
    }

    // Waits for the end; returns the exit code and keeps the rest of the output.
    int Finish() {
        while (ReadMore()) {
        }
        const int code = test::WaitForExitCode(pid_);
        pid_ = -1;
        return code;
    }

    void Signal(int signal) { kill(pid_, signal); }
    const std::string& Output() const { return text_; }

  private:
    bool ReadMore() {
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
};

}  // namespace ostra::test
