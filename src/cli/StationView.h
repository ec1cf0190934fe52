#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/PortResults.h"
#include "cli/PortStatusLines.h"
#include "programmer/Progress.h"

namespace ostra::cli {

// What a station shows its operator. On a terminal: one line per port, redrawn in place
// ("waiting for a board", the chip with its phase and percent, PASS in green, FAIL in red,
// each ending with what the operator is to do), the counts and the yield below them, the
// finished boards' lines scrolling above, and the bell at each failure unless quiet.
// Elsewhere: one plain line per finished board. Every call may come from any port's thread.
class StationView {
  public:
    // errors: where a port's own problems go where the lines are not redrawn.
    StationView(const std::vector<std::string>& ports, std::ostream& log, std::ostream& status,
                std::ostream& errors, bool terminal, bool quiet);

    void Waiting(std::size_t port);
    // No new board on the port while the shared database, which must confirm its number, does
    // not answer: the port's line says so.
    void WaitingForDatabase(std::size_t port);
    // Something about the port itself (it went away, another program holds it).
    void Note(std::size_t port, const std::string& text);
    void Chip(std::size_t port, const std::string& chip);
    void Progress(std::size_t port, int32_t position, int32_t total, ProgressPhase phase);
    // The board is programmed and still there; serial is empty for an item without one.
    void Pass(std::size_t port, const std::string& serial);
    void Fail(std::size_t port, const std::string& reason);
    // A board's run has ended: its line, and the counts.
    void Finished(const BoardResult& result, const std::string& serial);
    // Takes the ports' lines away, for what is printed after the station.
    void Close();

    int Programmed() const;
    int Failed() const;

  private:
    std::string CountsText() const;

    PortStatusLines lines_;
    std::ostream& errors_;
    bool terminal_;
    bool quiet_;
    mutable std::mutex lock_;
    int programmed_ = 0;
    int failed_ = 0;
};

// "PASS serial 17: take the board off", or "PASS: take the board off" without a serial.
std::string PassText(const std::string& serial);
// "FAIL <reason>: take the board off", the reason cut short to leave room for the rest.
std::string FailText(const std::string& reason);
// "3 programmed, 1 failed, yield 75%"; no yield before the first board.
std::string StationCountsText(int programmed, int failed);

}  // namespace ostra::cli
