#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "programmer/Progress.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

// What several runs side by side show while they go, one status line per port (port, chip,
// phase and percent). On a terminal the status lines stay at the bottom and are redrawn in
// place; the runs' log lines, each after its port's name, scroll above them. Elsewhere each
// phase that ends is one plain line. Every call may come from any run's thread. For redrawing,
// status must reach the terminal as it is written (not through the escaping of std::cerr).
class PortStatusLines {
  public:
    PortStatusLines(std::vector<std::string> ports, std::ostream& log, std::ostream& status,
                    bool redraw, bool quiet);

    void Log(std::size_t port, const std::string& line);
    void Chip(std::size_t port, const std::string& chip);
    void Phase(std::size_t port, int32_t position, int32_t total, ProgressPhase phase);
    void Waiting(std::size_t port, unsigned silentMs);
    // A status of the caller's own in place of the phase, green or red on a terminal.
    void Show(std::size_t port, std::string status, Rgb colour = kStatusBlack);
    // A line drawn below the ports' lines (counts, for instance); empty: none.
    void Foot(std::string text);
    // A log line as it is, without a port's name.
    void Print(const std::string& line);
    // The terminal's bell, where the lines are redrawn.
    void Bell();
    const std::string& PortName(std::size_t port) const { return lines_.at(port).Port; }
    // Takes the status lines away, for what is printed after the runs.
    void Close();
    // Whether a write to the log failed (a closed pipe): the runs are asked to stop.
    bool LogLost() const;

  private:
    struct Line {
        std::string Port;
        std::string Chip;
        std::string Status;
        std::string Wait;
        Rgb Colour = kStatusBlack;
    };
    void Update(std::size_t port, std::string status, std::string wait);
    std::string Text(const Line& line) const;
    void Erase();
    void Draw();

    mutable std::mutex lock_;
    std::vector<Line> lines_;
    std::string foot_;
    std::ostream& log_;
    std::ostream& status_;
    bool redraw_;
    bool quiet_;
    bool logLost_ = false;
    std::size_t drawn_ = 0;  // status lines now on the terminal
};

}  // namespace ostra::cli
