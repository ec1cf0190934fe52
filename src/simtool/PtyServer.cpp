#include "simtool/PtyServer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "sim/WireSchedule.h"

namespace ostra::sim {

namespace {

using Time = WireSchedule::Time;

constexpr Time kIdlePoll = std::chrono::milliseconds(200);
// With boards coming and going, their times are kept closer than that.
constexpr Time kWatchedPoll = std::chrono::milliseconds(10);
// A companion such as a running board is stepped this often.
constexpr Time kCompanionPoll = std::chrono::milliseconds(1);
// While no host has the line open.
constexpr Time kNoHostPoll = std::chrono::milliseconds(20);

Time Now() {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now().time_since_epoch());
}

timespec ToTimespec(Time time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
}

void WriteAll(int fd, const uint8_t* data, std::size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, data, count);
        if (n > 0) {
            data += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;  // the host went away; its next open starts afresh
        }
    }
}

// Answer bytes with the moment each has crossed the line, in order.
using Pending = std::deque<std::pair<Time, uint8_t>>;

void DeliverDue(int master, Pending& pending) {
    std::vector<uint8_t> due;
    const Time now = Now();
    while (!pending.empty() && pending.front().first <= now) {
        due.push_back(pending.front().second);
        pending.pop_front();
    }
    if (!due.empty()) {
        WriteAll(master, due.data(), due.size());
    }
}

}  // namespace

void ServePseudoTerminal(int master, ProgrammerSim& programmer, unsigned baud,
                         const std::atomic<bool>& stop, LineCompanion* companion) {
    if (baud != 0) {
        // Wake-ups as close to each byte's time as the kernel allows, not 50 us late.
        prctl(PR_SET_TIMERSLACK, 1UL);
    }
    // Packet mode tells us when the host empties its queues, which the link does only in its
    // reset of the adapter: a pseudo-terminal has no DTR line to carry that reset.
    int packetMode = 1;
    ioctl(master, TIOCPKT, &packetMode);
    WireSchedule wire(baud);
    Pending pending;
    uint8_t buffer[512];
    bool hostPresent = false;
    auto restart = [&]() {
        programmer.Reset();
        programmer.Output().clear();
        pending.clear();
    };
    auto tick = [&programmer](Time now) {
        programmer.Tick(std::chrono::duration_cast<HostWatch::Time>(now));
    };
    auto afterProgrammer = [companion]() {
        if (companion != nullptr) {
            companion->AfterProgrammer();
        }
    };
    const Time idlePoll = companion != nullptr   ? kCompanionPoll
                          : programmer.Watched() ? kWatchedPoll
                                                 : kIdlePoll;
    while (!stop) {
        tick(Now());
        afterProgrammer();
        if (companion != nullptr) {
            companion->Step();
        }
        const Time wait =
            pending.empty()
                ? idlePoll
                : std::min(idlePoll, std::max(Time::zero(), pending.front().first - Now()));
        const timespec timeout = ToTimespec(wait);
        pollfd waiter{master, POLLIN, 0};
        if (ppoll(&waiter, 1, &timeout, nullptr) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EIO) {
                // No host has the line open: whatever it left half-sent or unread is void.
                if (hostPresent) {
                    restart();
                    hostPresent = false;
                    programmer.HostClosed();
                    afterProgrammer();
                }
                std::this_thread::sleep_for(std::min(idlePoll, kNoHostPoll));
                continue;
            }
            if (n > 0 && buffer[0] != TIOCPKT_DATA) {
                if (buffer[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE)) {
                    restart();
                    afterProgrammer();
                }
            } else if (n > 1) {
                hostPresent = true;
                // Each byte is taken in when it has crossed the line, and its answer starts then.
                const Time seen = Now();
                for (ssize_t i = 1; i < n; ++i) {
                    const Time arrived = wire.Inbound(seen);
                    tick(arrived);
                    programmer.Receive(buffer[i]);
                    afterProgrammer();
                    // Paced, an answer also waits for the chip's busy time to pass.
                    const Time ready =
                        baud != 0 ? std::max(arrived, Time(programmer.AnswerTime())) : arrived;
                    for (uint8_t byte : programmer.Output()) {
                        pending.emplace_back(wire.Outbound(ready), byte);
                    }
                    programmer.Output().clear();
                }
            }
        }
        DeliverDue(master, pending);
    }
}

}  // namespace ostra::sim
