#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/Interrupt.h"

namespace ostra {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// The farewell is written from the signal handler, so it lives in plain storage whose length is
// set last: the handler sees either the old text's length 0 or the whole new text.
char g_farewell[4096];
volatile std::sig_atomic_t g_farewellLength = 0;

void OnInterrupt(int) {
    if (g_interrupted != 0) {
        // The second Ctrl-C: the user will not wait for the line.
        const auto length = static_cast<std::size_t>(g_farewellLength);
        if (length > 0 && write(STDOUT_FILENO, g_farewell, length) < 0) {
            // Nothing more can be done about it on the way out.
        }
        _exit(128 + SIGINT);
    }
    g_interrupted = 1;
    static constexpr char kStopping[] = "\nstopping; Ctrl-C again quits at once\n";
    if (write(STDERR_FILENO, kStopping, sizeof kStopping - 1) < 0) {
        // The stop goes ahead whether or not the terminal heard of it.
    }
}

}  // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() {
    return g_interrupted != 0;
}

void SetInterruptFarewell(const std::string& text) {
    g_farewellLength = 0;
    const std::size_t length = std::min(text.size(), sizeof g_farewell);
    std::copy_n(text.begin(), length, g_farewell);
    g_farewellLength = static_cast<std::sig_atomic_t>(length);
}

}  // namespace ostra
