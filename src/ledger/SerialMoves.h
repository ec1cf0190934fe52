#pragma once

#include <optional>
#include <string>

#include "ledger/SerialLedger.h"

namespace ostra::ledger {

// What a caller asks of a number the ledger already knows.
enum class SerialMove {
    kMarkWritten,      // its run's layout verified on the board
    kCommit,           // its run succeeded
    kRelease,          // its run stopped before the erase
    kMarkInDoubt,      // its run failed after the erase began, or ended without a word
    kKeep,             // a board read holds it
    kSettleVoid,       // by hand
    kSettleCommitted,  // by hand
};

// The event a move enters on a number in this state (its latest event but kept); none when the
// ledger refuses the move. Keep enters kKept on any state but turns in_doubt into committed
// first; that first step is what it returns.
std::optional<SerialEvent> MoveResult(SerialEvent state, SerialMove move);

// The move's name as the user reads it in a refusal: "mark written", "settle as void", …
std::string MoveName(SerialMove move);

}  // namespace ostra::ledger
