#pragma once

#include <functional>
#include <string>

#include "platform/SerialPort.h"
#include "programmer/ChipTable.h"

namespace ostra {

// How the watch of a programmed board ended.
enum class BoardDeparture { kGone, kStopped };

// Between two signature reads while a board is watched, on the line's clock.
inline constexpr unsigned kBoardLookIntervalMs = 100;

// After a board's run, on the line the run left open: enters programming mode again without
// the adapter's reset and keeps the board there, reading one signature byte of the chip every
// kBoardLookIntervalMs. The board is gone when no chip enters programming mode, or when two
// answers in a row are not the signature: a board put in its place has not entered programming
// mode, so it reads as gone too. seen is told once, at the first read that gives the signature.
// A link failure on the way counts as the board gone; stop ends the watch at the next wait.
BoardDeparture WatchUntilBoardGone(PortOpener& line, const std::string& portName,
                                   const ChipInfo& chip, const std::function<void()>& seen,
                                   const std::function<bool()>& stop);

}  // namespace ostra
