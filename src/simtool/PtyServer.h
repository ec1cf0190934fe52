#pragma once

#include <atomic>

#include "sim/ProgrammerSim.h"

namespace ostra::sim {

// Something that runs beside the programmer on the server's thread, such as the board behind it.
class LineCompanion {
  public:
    virtual ~LineCompanion() = default;
    // After every byte the programmer took in, and after every step of the line's time: the
    // programmer's state as it is now, before the next byte changes it.
    virtual void AfterProgrammer() = 0;
    // Called at least every millisecond while the server runs.
    virtual void Step() = 0;
};

// Serves the programmer on the master side of a pseudo-terminal until `stop` is set. With a
// baud rate, every byte in either direction reaches the other side only after its time on a
// real line; 0 answers at once. The programmer's watch, if any, hears the time on the
// steady clock, each byte at the moment it has crossed the line. A companion, if any, is told
// and stepped as LineCompanion says.
void ServePseudoTerminal(int master, ProgrammerSim& programmer, unsigned baud,
                         const std::atomic<bool>& stop, LineCompanion* companion = nullptr);

}  // namespace ostra::sim
