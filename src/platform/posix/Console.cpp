/*
 * Answers questions about the console and the running executable with plain POSIX calls; arguments
 * pass through byte for byte.
 */
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/Console.h"

namespace ostra {

void PrepareConsole() {}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string ExecutablePath() {
    std::error_code error;
    // Where /proc is not mounted the read fails, and the error code turns that into empty text
    // instead of an exception.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool StdoutShowsOnTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool StderrShowsOnTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

}  // namespace ostra
