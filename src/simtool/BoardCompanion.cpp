/*
 * Runs the simulated board on the server's thread. AfterProgrammer hands it the programmer's
 * current state; Step then feeds it typed input, advances it to the present and passes on its
 * output. Show only collects bytes, so they leave in one batch per step.
 */
#include "simtool/BoardCompanion.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace ostra::sim {

namespace {

std::chrono::nanoseconds WallClockNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

// Standard output may be a pipe nobody reads: the board never waits for it. A pipe that polls
// writable takes PIPE_BUF bytes at once.
void ShowOnStandardOutput(const std::vector<uint8_t>& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        pollfd waiter{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&waiter, 1, 0) != 1 || (waiter.revents & POLLOUT) == 0) {
            return;
        }
        // A longer write could block even after POLLOUT, so with a PIPE_BUF of 4096, 10000 bytes
        // go as 4096, 4096 and 1808, each after a fresh poll.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, chunk);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

BoardCompanion::BoardCompanion(AvrTarget& target, const emulator::CoreChip& chip,
                               uint32_t crystalHertz, const BoardLine* boards,
                               std::unique_ptr<ConsoleLink> console)
    : boards_(boards),
      console_(std::move(console)),
      board_(target, chip, crystalHertz, [this](uint8_t byte) { Show(byte); }) {}

void BoardCompanion::Show(uint8_t byte) {
    shown_.push_back(byte);
}

void BoardCompanion::AfterProgrammer() {
    // Without a line of boards, the single board counts as number 1; otherwise 0 means none is
    // there.
    board_.Follow(boards_ != nullptr ? boards_->Board() : 1, WallClockNow());
}

void BoardCompanion::Step() {
    uint8_t typed = 0;
    // Readiness is checked first because NextInput removes the byte it returns, which a busy board
    // would lose.
    while (console_ != nullptr && board_.SerialInputReady() && console_->NextInput(typed)) {
        board_.SerialInput(typed);
    }
    board_.RunUntil(WallClockNow());
    if (!shown_.empty()) {
        if (console_ != nullptr) {
            console_->Write(shown_.data(), shown_.size());
        }
        ShowOnStandardOutput(shown_);
        shown_.clear();
    }
    if (board_.Stopped() && !toldStopped_) {
        std::fprintf(stderr,
                     "ostra-sim: the board's core stopped (its firmware crashed or "
                     "halted); it starts again after the next programming\n");
    }
    // Following the state every step gives one message per stop and rearms it once the core runs
    // again.
    toldStopped_ = board_.Stopped();
}

}  // namespace ostra::sim
