#include "simtool/ConsoleLink.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace ostra::sim {

ConsoleLink::ConsoleLink(const std::string& link) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname(master_) == nullptr) {
        if (master_ >= 0) {
            close(master_);
        }
        throw std::runtime_error("cannot open a pseudo-terminal for the console");
    }
    path_ = ptsname(master_);
    // The board's bytes as they are: no echo, no line editing, no CR/LF translation.
    termios settings{};
    if (tcgetattr(master_, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(master_, TCSANOW, &settings);
    }
    if (!link.empty()) {
        std::error_code error;
        if (std::filesystem::is_symlink(link, error)) {
            std::filesystem::remove(link, error);
        }
        std::filesystem::create_symlink(path_, link, error);
        if (error) {
            close(master_);
            throw std::runtime_error("cannot link " + link + ": " + error.message());
        }
        link_ = link;
    }
}

ConsoleLink::~ConsoleLink() {
    if (!link_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(link_, ignored);
    }
    close(master_);
}

bool ConsoleLink::ClientPresent() const {
    // The master side hangs up while no one has the terminal open.
    pollfd waiter{master_, POLLOUT, 0};
    return poll(&waiter, 1, 0) >= 0 && (waiter.revents & POLLHUP) == 0;
}

bool ConsoleLink::NextInput(uint8_t& byte) {
    if (typed_.empty()) {
        uint8_t buffer[64];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;  // nothing typed, or no client (EIO)
        }
        typed_.insert(typed_.end(), buffer, buffer + n);
    }
    byte = typed_.front();
    typed_.pop_front();
    return true;
}

void ConsoleLink::Write(const uint8_t* data, std::size_t count) {
    if (!ClientPresent()) {
        return;
    }
    while (count > 0) {
        const ssize_t n = write(master_, data, count);
        if (n <= 0) {
            return;  // a client that does not read loses what does not fit
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

}  // namespace ostra::sim
