#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "sim/ProgrammerSim.h"
#include "simtool/PtyServer.h"

namespace ostra::sim {

// Boards that come to the programmer one after another, as on a production line. When the host
// closes the line after a session in which the chip entered programming mode, whatever became
// of it, the board is taken away: for SwapGap the chip answers nothing, then the next board
// arrives with the first one's memories. After the last board the chip stays away.
struct BoardLineOptions {
    int Boards = 1;
    std::chrono::milliseconds SwapGap{1000};
    // Board number (from 1) to the bytes after which its line goes dead, as a board pulled
    // in the middle of its update.
    std::map<int, uint64_t> DeadAfter;
    // Boards whose chip never answers.
    std::set<int> Mute;
};

class BoardLine : public SessionWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // The programmer's target as it is now is the model for every board.
    BoardLine(ProgrammerSim& programmer, BoardLineOptions options);

    void HostClosed() override;
    void Tick() override;
    // The board on the line now (from 1); 0 while none is there.
    int Board() const { return present_ ? board_ : 0; }

  private:
    void Arrive();

    ProgrammerSim& programmer_;
    BoardLineOptions options_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::array<uint8_t, 3> fuses_;
    int board_ = 0;
    bool present_ = false;
    uint64_t entriesAtArrival_ = 0;
    Clock::time_point nextArrival_{};
};

}  // namespace ostra::sim
