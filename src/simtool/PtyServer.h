#pragma once

#include <atomic>

#include "sim/ProgrammerSim.h"

namespace ostra::sim {

// Serves the programmer on the master side of a pseudo-terminal until `stop` is set. With a
// baud rate, every byte in either direction reaches the other side only after its time on a
// real line; 0 answers at once. The programmer's watch, if any, hears the time on the
// steady clock, each byte at the moment it has crossed the line.
void ServePseudoTerminal(int master, ProgrammerSim& programmer, unsigned baud,
                         const std::atomic<bool>& stop);

}  // namespace ostra::sim
