/*
 * Plays a succession of boards on the programmer's single target. The constructor saves the
 * target's memories and fuses as the state of a fresh board, and Arrive puts them back for each
 * one. HostClosed removes a board that was worked on, and a later Tick brings the next.
 */
#include "simtool/BoardLine.h"

namespace ostra::sim {

BoardLine::BoardLine(ProgrammerSim& programmer, BoardLineOptions options)
    : programmer_(programmer),
      options_(std::move(options)),
      flash_(programmer.Target().Flash()),
      eeprom_(programmer.Target().Eeprom()),
      fuses_(programmer.Target().Fuses()) {
    Arrive();
}

void BoardLine::Arrive() {
    ++board_;
    present_ = true;
    AvrTarget& target = programmer_.Target();
    target.Flash() = flash_;
    target.Eeprom() = eeprom_;
    target.Fuses() = fuses_;
    target.LockBits() = 0xFF;
    target.SetNeverSync(options_.Mute.count(board_) != 0);
    const auto dead = options_.DeadAfter.find(board_);
    // The limit counts from this board's arrival but the fault counts all bytes received: 40 after
    // 500 becomes 540.
    programmer_.Fault().DeadAfter =
        dead == options_.DeadAfter.end()
            ? std::nullopt
            : std::optional<uint64_t>(programmer_.ReceivedCount() + dead->second);
    // A board served for hours must not pile up its whole exchange.
    programmer_.Log().Clear();
    entriesAtArrival_ = target.ProgrammingModeEntries();
}

void BoardLine::HostClosed() {
    // A session that never entered programming mode leaves the board in place.
    if (!present_ || programmer_.Target().ProgrammingModeEntries() == entriesAtArrival_) {
        return;
    }
    present_ = false;
    programmer_.Target().SetReset(false);
    programmer_.Target().SetNeverSync(true);
    // The adapter itself stays: only the chip behind it is gone.
    programmer_.Fault().DeadAfter.reset();
    nextArrival_ = Clock::now() + options_.SwapGap;
}

void BoardLine::Tick() {
    if (!present_ && board_ < options_.Boards && Clock::now() >= nextArrival_) {
        Arrive();
    }
}

}  // namespace ostra::sim
