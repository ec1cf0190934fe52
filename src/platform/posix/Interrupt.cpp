#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/Interrupt.h"

namespace ostra {

namespace {

// Lock-free atomics: safe in a signal handler, and read by every thread of a run (several
// boards at once run on threads of their own).
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_interrupted{0};
// Set by a signal that a second one turns into "quit at once" (Ctrl-C, SIGTERM).
std::atomic<int> g_quitOnNext{0};

// The farewell is written from the signal handler, so it lives in plain storage whose length is
// set last: the handler sees either the old text's length 0 or the whole new text.
char g_farewell[4096];
std::atomic<int> g_farewellLength{0};

void Say(int fd, const char* text, std::size_t length) {
    if (write(fd, text, length) < 0) {
        // The stop goes ahead whether or not anyone heard of it.
    }
}

template <std::size_t N>
void SayToStderr(const char (&text)[N]) {
    Say(STDERR_FILENO, text, N - 1);
}

void OnStopSignal(int signal) {
    // The interrupted code may be about to read errno; the writes here must not change it.
    const int savedErrno = errno;
    const bool quitsWhenRepeated = signal != SIGHUP;
    if (quitsWhenRepeated && g_quitOnNext != 0) {
        // The second one: the user will not wait for the line.
        Say(STDOUT_FILENO, g_farewell, static_cast<std::size_t>(g_farewellLength));
        _exit(128 + signal);
    }
    g_interrupted = 1;
    switch (signal) {
        case SIGINT:
            g_quitOnNext = 1;
            SayToStderr("\nstopping; Ctrl-C again quits at once\n");
            break;
        case SIGTERM:
            g_quitOnNext = 1;
            SayToStderr("\nterminated: stopping; a second SIGTERM or Ctrl-C quits at once\n");
            break;
        default:
            SayToStderr("\nhangup: stopping\n");
            break;
    }
    errno = savedErrno;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signals did before the handler came, for RemoveInterruptHandler.
struct SavedActions {
    bool Saved = false;
    struct sigaction Stop[std::size(kStopSignals)] = {};
    struct sigaction Pipe = {};
};
SavedActions g_before;

}  // namespace

void InstallInterruptHandler() {
    if (!g_before.Saved) {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], nullptr, &g_before.Stop[i]);
        }
        sigaction(SIGPIPE, nullptr, &g_before.Pipe);
        g_before.Saved = true;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time, so that two signals at once cannot both be the first.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start stays ignored: "nohup" keeps a run going when its
        // terminal closes, and a shell starts background jobs immune to Ctrl-C.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void RemoveInterruptHandler() {
    if (!g_before.Saved) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &g_before.Stop[i], nullptr);
    }
    sigaction(SIGPIPE, &g_before.Pipe, nullptr);
    g_before.Saved = false;
}

bool InterruptRequested() {
    return g_interrupted != 0;
}

void SetInterruptFarewell(const std::string& text) {
    g_farewellLength = 0;
    const std::size_t length = std::min(text.size(), sizeof g_farewell);
    std::copy_n(text.begin(), length, g_farewell);
    g_farewellLength = static_cast<int>(length);
}

}  // namespace ostra
