/*
 * Decides, from a number's latest event and a requested move, which event the ledger enters next,
 * with nullopt standing for a refusal, and gives each move its wording for messages; neither
 * function keeps any state.
 */
#include "ledger/SerialMoves.h"

namespace ostra::ledger {

std::optional<SerialEvent> MoveResult(SerialEvent state, SerialMove move) {
    using enum SerialEvent;
    switch (move) {
        case SerialMove::kMarkWritten:
            return state == kReserved ? std::optional(kWritten) : std::nullopt;
        case SerialMove::kCommit:
            return state == kWritten ? std::optional(kCommitted) : std::nullopt;
        case SerialMove::kRelease:
            return state == kReserved ? std::optional(kVoid) : std::nullopt;
        case SerialMove::kMarkInDoubt:
            // A committed or void number can't fall back into doubt: on kCommitted this gives
            // nullopt.
            return state == kReserved || state == kWritten ? std::optional(kInDoubt) : std::nullopt;
        case SerialMove::kKeep:
            // The one move no state refuses: kInDoubt gives kCommitted, and any other state, kVoid
            // included, gives kKept.
            return state == kInDoubt ? kCommitted : kKept;
        case SerialMove::kSettleVoid:
            return state == kInDoubt ? std::optional(kVoid) : std::nullopt;
        case SerialMove::kSettleCommitted:
            return state == kInDoubt ? std::optional(kCommitted) : std::nullopt;
    }
    // Reached only by a value that names no enumerator, which is refused like a forbidden move.
    return std::nullopt;
}

std::string MoveName(SerialMove move) {
    switch (move) {
        case SerialMove::kMarkWritten:
            return "mark written";
        case SerialMove::kCommit:
            return "commit";
        case SerialMove::kRelease:
            return "release";
        case SerialMove::kMarkInDoubt:
            return "mark in doubt";
        case SerialMove::kKeep:
            return "keep";
        case SerialMove::kSettleVoid:
            return "settle as void";
        case SerialMove::kSettleCommitted:
            return "settle as committed";
    }
    return "move";
}

}  // namespace ostra::ledger
