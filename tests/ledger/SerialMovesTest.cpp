/*
 * Compares the ledger's rules for moving a number between states with a table written out by hand,
 * and checks that event names turn back into their events. The test walks through all 42 pairs of
 * 6 states and 7 moves: the 13 in the table must give the event listed, and the other 29 must give
 * no result.
 */
#include "ledger/SerialMoves.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace ostra::ledger {
namespace {

using enum SerialEvent;

// kKept is left out because it is only entered as an event here, never tried as a state. A new
// state or move must be added to these lists by hand, or the loops pass over it.
constexpr SerialEvent kStates[] = {kReserved, kWritten, kCommitted, kVoid, kInDoubt, kFound};
constexpr SerialMove kMoves[] = {SerialMove::kMarkWritten,    SerialMove::kCommit,
                                 SerialMove::kRelease,        SerialMove::kMarkInDoubt,
                                 SerialMove::kKeep,           SerialMove::kSettleVoid,
                                 SerialMove::kSettleCommitted};

// Every move the ledger allows, and what it enters; every other pair is refused.
const std::map<std::pair<SerialEvent, SerialMove>, SerialEvent> kAllowed = {
    {{kReserved, SerialMove::kMarkWritten}, kWritten},
    {{kWritten, SerialMove::kCommit}, kCommitted},
    {{kReserved, SerialMove::kRelease}, kVoid},
    {{kReserved, SerialMove::kMarkInDoubt}, kInDoubt},
    {{kWritten, SerialMove::kMarkInDoubt}, kInDoubt},
    {{kInDoubt, SerialMove::kSettleVoid}, kVoid},
    {{kInDoubt, SerialMove::kSettleCommitted}, kCommitted},
    {{kInDoubt, SerialMove::kKeep}, kCommitted},
    {{kReserved, SerialMove::kKeep}, kKept},
    {{kWritten, SerialMove::kKeep}, kKept},
    {{kCommitted, SerialMove::kKeep}, kKept},
    {{kVoid, SerialMove::kKeep}, kKept},
    {{kFound, SerialMove::kKeep}, kKept},
};

TEST(SerialMovesTest, every_state_and_move_is_allowed_or_refused_as_the_table_says) {
    for (SerialEvent state : kStates) {
        for (SerialMove move : kMoves) {
            const auto allowed = kAllowed.find({state, move});
            // An empty optional stands for a refused move, so a pair missing from the table is
            // checked as strictly as one that is in it.
            const std::optional<SerialEvent> expected =
                allowed == kAllowed.end() ? std::nullopt : std::optional(allowed->second);
            EXPECT_EQ(MoveResult(state, move), expected)
                << MoveName(move) << " on " << EventName(state);
        }
    }
}

TEST(SerialMovesTest, event_names_read_back) {
    for (SerialEvent event : {kReserved, kWritten, kCommitted, kVoid, kInDoubt, kKept, kFound}) {
        EXPECT_EQ(EventFromName(EventName(event)), event);
    }
    EXPECT_EQ(EventName(kInDoubt), "in_doubt");
    // An unknown name gives an empty optional rather than an exception.
    EXPECT_FALSE(EventFromName("settled").has_value());
}

}  // namespace
}  // namespace ostra::ledger
