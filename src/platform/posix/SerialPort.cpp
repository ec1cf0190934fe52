/*
 * Drives a tty through termios on a descriptor that does not block. Open hands out a port only
 * once the path has proved to be a terminal and the lock is held, and leaves baud rate and framing
 * as found until SetLineSettings is called. Write and Read do their waiting in poll, in slices of
 * at most kStopPollMs, so that a stop request is noticed soon. SetReadTimeouts merely stores its
 * values; Read builds a new deadline from them on each call. I/O errors pass through Fail, which
 * keeps errno for LastError.
 */
#include "platform/posix/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/ReadDeadline.h"

namespace ostra {

namespace {

// A device that stops taking bytes for this long counts as a failed write.
constexpr int kWriteStallMs = 5000;

// termios wants its own constants, not plain numbers. A rate without a case here runs at 115200,
// so supporting another one means adding its case.
speed_t BaudConstant(int baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        default:
            return B115200;
    }
}

}  // namespace

OpenResult PosixSerialPort::Open(const std::string& path, LowLatencyControl& latency) {
    // O_NONBLOCK keeps open from waiting for a carrier signal, O_NOCTTY keeps the port from
    // becoming the controlling terminal, and O_CLOEXEC keeps child programs from inheriting the
    // descriptor.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        OpenFailure failure = OpenFailure::kOther;
        if (error == ENOENT || error == ENXIO || error == ENODEV) {
            failure = OpenFailure::kNotFound;
        } else if (error == EBUSY) {
            // EBUSY is what a tty held with TIOCEXCL answers to a second open.
            failure = OpenFailure::kInUse;
        }
        return {nullptr, failure, static_cast<uint32_t>(error)};
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !isatty(fd)) {
        ::close(fd);
        // One code for all three checks: an ordinary file and a device such as /dev/null both end
        // here with ENOTTY.
        return {nullptr, OpenFailure::kOther, static_cast<uint32_t>(ENOTTY)};
    }
    // LOCK_NB reports another holder as EWOULDBLOCK instead of waiting for it. Closing the
    // descriptor drops the lock, so the destructor has no unlock step.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error == EWOULDBLOCK ? OpenFailure::kInUse : OpenFailure::kOther,
                static_cast<uint32_t>(error)};
    }
    ioctl(fd, TIOCEXCL);
    // The constructor is private, out of reach for make_unique. From here on the port owns fd and
    // its destructor closes it.
    std::unique_ptr<PosixSerialPort> port(new PosixSerialPort(fd, latency));
    port->EnterLowLatency();
    return {std::move(port), OpenFailure::kNone, 0};
}

// Only a driver that has the setting, has it off and takes the change is touched; anything
// else runs as it is, only slower.
void PosixSerialPort::EnterLowLatency() {
    const std::optional<bool> lowLatency = latency_.Get(fd_);
    if (lowLatency && !*lowLatency && latency_.Set(fd_, true)) {
        restoreLatency_ = true;
    }
}

PosixSerialPort::~PosixSerialPort() {
    // The driver keeps the setting past our close: the next program gets it as it was.
    if (restoreLatency_) {
        latency_.Set(fd_, false);
    }
    // Exclusivity stays with the tty until it is taken back, even past our close.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

// Call this straight after the failing call, before anything else can overwrite errno. The false
// result lets callers end with "return Fail()".
bool PosixSerialPort::Fail() {
    lastError_ = static_cast<uint32_t>(errno);
    return false;
}

bool PosixSerialPort::SetLineSettings(const LineSettings& settings) {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) {
        return Fail();
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, BaudConstant(settings.Baud));
    cfsetospeed(&tio, BaudConstant(settings.Baud));
    // cfmakeraw leaves CSTOPB, PARODD and CRTSCTS alone, so they are cleared here; otherwise two
    // stop bits or hardware flow control set by an earlier program would survive.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the carrier line, and CREAD turns the receiver on.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (settings.Parity == 'E' || settings.Parity == 'O') {
        // 'E' sets PARENB alone, 'O' adds PARODD; any other letter means no parity.
        tio.c_cflag |= PARENB | (settings.Parity == 'O' ? PARODD : 0);
    }
    if (settings.StopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0, read returns at once, and with 0 when no byte is there. Read therefore polls
    // first and may take a 0 as a lost device.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd_, TCSANOW, &tio) == 0 || Fail();
}

bool PosixSerialPort::SetReadTimeouts(const ReadTimeouts& timeouts) {
    timeouts_ = timeouts;
    return true;
}

bool PosixSerialPort::SetDtr(bool asserted) {
    int line = TIOCM_DTR;
    // These requests set or clear only the lines named in the mask, so RTS keeps its state.
    if (ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &line) == 0) {
        return true;
    }
    // A device without modem lines (a pseudo-terminal) takes the change as done.
    if (errno == ENOTTY || errno == EINVAL) {
        return true;
    }
    return Fail();
}

void PosixSerialPort::PurgeReceive() {
    tcflush(fd_, TCIFLUSH);
}

void PosixSerialPort::PurgeTransmit() {
    tcflush(fd_, TCOFLUSH);
}

// True means the driver has taken all bytes, not that they have left the line. The 5000 ms limit
// starts anew at each wait, so a slow device that keeps taking bytes may need longer in total.
bool PosixSerialPort::Write(const uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, data + done, count - done);
        if (n > 0) {
            // A write may take only part: of 100 bytes it accepts 64, and the next round offers
            // the remaining 36.
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return Fail();
        }
        if (!WaitFor(POLLOUT, kWriteStallMs)) {
            return Fail();
        }
    }
    return true;
}

bool PosixSerialPort::WaitFor(short events, long long milliseconds) {
    const LineClock::time_point start = LineClock::now();
    while (true) {
        const long long left = milliseconds - MillisecondsSince(start);
        if (left <= 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd waiter{fd_, events, 0};
        const int ready =
            ::poll(&waiter, 1, static_cast<int>(std::min<long long>(left, kStopPollMs)));
        // poll also reports errors and hang-ups this way; the caller's next write then brings out
        // the error.
        if (ready > 0) {
            return true;
        }
        // A signal is no failure: the loop goes on with the time that is left, after the stop
        // check.
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ShouldStopWaiting(MillisecondsSince(start))) {
            errno = EINTR;
            return false;
        }
    }
}

// Returns the bytes received, fewer than count or even 0 when time runs out or a stop is asked
// for. On an error the result is -1, even if some bytes had already arrived.
long PosixSerialPort::Read(uint8_t* buffer, std::size_t count) {
    ReadDeadline deadline(timeouts_, count);
    std::size_t got = 0;
    while (got < count) {
        const long long wait = deadline.WaitLeftMs();
        if (wait <= 0) {
            break;
        }
        pollfd waiter{fd_, POLLIN, 0};
        int ready = ::poll(&waiter, 1, static_cast<int>(std::min<long long>(wait, kStopPollMs)));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail();
            return -1;
        }
        if (ready == 0) {
            // A slice without a byte: the only moment an abort can be asked for.
            if (ShouldStopWaiting(deadline.SilentMs())) {
                break;
            }
            continue;
        }
        ssize_t n = ::read(fd_, buffer + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            deadline.BytesArrived();
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // End of file on a tty means the device went away.
            if (n == 0) {
                // A read that returns 0 does not set errno, so Fail would store a stale code.
                errno = EIO;
            }
            Fail();
            return -1;
        }
    }
    return static_cast<long>(got);
}

void PosixSerialPort::Sleep(unsigned milliseconds) {
    const LineClock::time_point end = LineClock::now() + std::chrono::milliseconds(milliseconds);
    for (LineClock::time_point now = LineClock::now(); now < end && !ShouldStop();
         now = LineClock::now()) {
        // The last step is cut to what remains, so the sleep is not stretched to a whole slice.
        std::this_thread::sleep_for(
            std::min<LineClock::duration>(end - now, std::chrono::milliseconds(kStopPollMs)));
    }
}

}  // namespace ostra
