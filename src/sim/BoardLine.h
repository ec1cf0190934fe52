#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "sim/ProgrammerSim.h"

namespace ostra::sim {

// Boards that come to the programmer one after another, as on a production line, on the
// line's clock. A board stays until the host's session on it has ended (the chip left
// programming mode after more than signature reads; for a session that never left it, the
// host's next programming-mode try or its closing of the line), then BoardStays longer, as the
// operator takes it off; a board whose chip never answers, or whose line went dead, leaves
// BoardStays after the host's next try. SwapGap later the next one arrives, out of programming
// mode. After the last board none comes.
struct BoardLineOptions {
    int Boards = 1;
    std::chrono::milliseconds SwapGap{1000};
    std::chrono::milliseconds BoardStays{500};
    // Board number (from 1) to the bytes after which its line goes dead, as a board pulled
    // in the middle of its update.
    std::map<int, uint64_t> DeadAfter;
    // Boards whose chip never answers.
    std::set<int> Mute;
    // Boards alike but for their EEPROM's last two bytes, which hold the board's number (low
    // byte first); otherwise every board starts as the first.
    bool Distinct = false;
    // Where each board's memories are kept across runs ("board-N.bin"); empty: nowhere.
    std::filesystem::path KeptIn;
};

class BoardLine : public HostWatch {
  public:
    // The programmer's target as it is now is the model for every board. The line watches the
    // programmer until it is destroyed, and keeps the board there then in KeptIn.
    BoardLine(ProgrammerSim& programmer, BoardLineOptions options);
    ~BoardLine() override;
    BoardLine(const BoardLine&) = delete;
    BoardLine& operator=(const BoardLine&) = delete;

    void Tick(Time now) override;
    void Command(uint8_t command, const std::vector<uint8_t>& parameters) override;
    void AdapterReset() override;
    void HostClosed() override;

    // The board on the line now (from 1); 0 while none is there.
    int Board() const { return present_ ? board_ : 0; }
    // How many chip erases each board got while it was on the line, by board number.
    const std::map<int, int>& Erases() const { return erases_; }

  private:
    void Arrive();
    // The board goes, as it was to at that time (the line's clock may tell it late).
    void Leave(Time at);
    // The host is done with the board: it goes BoardStays from now, unless it goes already.
    void LeaveSoon();
    void EndSession();
    void Keep();
    std::filesystem::path KeptFile(int board) const;

    ProgrammerSim& programmer_;
    BoardLineOptions options_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::array<uint8_t, 3> fuses_;
    Time now_{0};
    int board_ = 0;
    bool present_ = false;
    // The chip entered programming mode and did more than have its signature read since.
    bool busy_ = false;
    std::optional<Time> leaveAt_;
    std::optional<Time> arriveAt_;
    std::map<int, int> erases_;
};

}  // namespace ostra::sim
