#pragma once

#include <atomic>

#include "sim/ProgrammerSim.h"

namespace ostra::sim {

// Told what happens on the line between the host's sessions, on the server's own thread.
class SessionWatch {
  public:
    virtual ~SessionWatch() = default;
    // The host closed the line after using it.
    virtual void HostClosed() = 0;
    // Now and then, at least every fifth of a second.
    virtual void Tick() = 0;
};

// Serves the programmer on the master side of a pseudo-terminal until `stop` is set. With a
// baud rate, every byte in either direction reaches the other side only after its time on a
// real line; 0 answers at once.
void ServePseudoTerminal(int master, ProgrammerSim& programmer, unsigned baud,
                         const std::atomic<bool>& stop, SessionWatch* watch = nullptr);

}  // namespace ostra::sim
