/*
 * Opens the link raw and non-blocking, gathers what the board prints in one string and finds
 * awaited texts in order, each past the last match.
 */
#include "emulator/BoardConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace ostra::test {

BoardConsole::BoardConsole(const std::filesystem::path& link) {
    fd_ = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the console " + link.string());
    }
    termios settings{};
    tcgetattr(fd_, &settings);
    // Raw mode stops the terminal from echoing the board's output back to it or translating the \r
    // and \n the tests compare.
    cfmakeraw(&settings);
    tcsetattr(fd_, TCSANOW, &settings);
}

BoardConsole::~BoardConsole() {
    close(fd_);
}

bool BoardConsole::WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kBoardPatience;
    while (seen_.find(text, from_) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd waiter{fd_, POLLIN, 0};
        if (poll(&waiter, 1, 100) == 1) {
            char buffer[256];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                seen_.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    // A 10-character "count 01\r\n" found at 30 moves the next search to 40, so one answer never
    // satisfies two waits.
    from_ = seen_.find(text, from_) + text.size();
    return true;
}

bool BoardConsole::Type(const std::string& text) {
    return write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

}  // namespace ostra::test
