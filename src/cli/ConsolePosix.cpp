/*
 * Provides the console services for POSIX systems; an interrupt only sets a flag here, which long
 * operations must poll through InterruptRequested.
 */
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

#include "cli/Console.h"
#include "cli/TerminalProgress.h"

namespace ostra::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Restoring the default action lets a second Ctrl-C end the process even if nothing polls the
// flag.
void OnInterrupt(int) {
    g_interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace

void PrepareConsole() {}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string ExecutablePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

void InstallInterruptHandler() {
    // Zeroed flags leave out SA_RESTART, so a signal can interrupt blocking calls.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() {
    return g_interrupted != 0;
}

}  // namespace ostra::cli
