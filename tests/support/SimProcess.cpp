/*
 * Runs the simulator as a child process whose standard output comes back through a pipe. The
 * constructor forks, then reads until the first line is complete and keeps it as the path; if that
 * fails, it stops the child and throws. Stop ends and reaps the child and resets the members, so
 * the destructor can call it again after a test has.
 */
#include "support/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "support/ChildExec.h"

namespace ostra::test {

namespace {

// Guards against a simulator that never gets going; far beyond any normal start, so a loaded
// machine does not trip it.
constexpr auto kStartLimit = std::chrono::seconds(60);
// A simulator that ignores SIGTERM this long is killed.
constexpr auto kStopLimit = std::chrono::seconds(20);

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& options) {
    int pipeFds[2];
    // Both ends close on exec; the copy dup2 makes as standard output lacks that flag and stays
    // open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Should the test process die without its destructors, the simulator goes with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come.
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(pipeFds[1], STDOUT_FILENO);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        ExecInChild(OSTRA_SIM_PATH, options);
    }
    // With this end still open here, a child that dies early would not show as end of file, and
    // the loop would wait out the limit.
    close(pipeFds[1]);
    output_ = pipeFds[0];

    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    std::string line;
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiter{output_, POLLIN, 0};
        int ready = left.count() > 0 ? poll(&waiter, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char c = 0;
        if (ready <= 0 || read(output_, &c, 1) != 1) {
            // The destructor does not run when a constructor throws, so the child must be reaped
            // here.
            const int code = Stop();
            throw std::runtime_error("ostra-sim did not start (exit code " + std::to_string(code) +
                                     ")");
        }
        line.push_back(c);
    }
    line.pop_back();
    path_ = line;
}

SimProcess::~SimProcess() {
    Stop();
}

int SimProcess::Stop() {
    // Also keeps kill from being called with -1, which would signal every process this user may
    // signal.
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    pid_t done = 0;
    do {
        done = waitpid(pid_, &status, WNOHANG);
        if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } while ((done == 0 && std::chrono::steady_clock::now() < deadline) ||
             (done < 0 && errno == EINTR));
    if (done == 0) {
        // SIGKILL cannot be caught or ignored, so the wait may block; the code then is 128 + 9 =
        // 137.
        kill(pid_, SIGKILL);
        while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    if (output_ >= 0) {
        close(output_);
        output_ = -1;
    }
    return done > 0 ? ExitCodeOf(status) : -1;
}

}  // namespace ostra::test
