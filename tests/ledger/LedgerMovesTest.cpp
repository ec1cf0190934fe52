/*
 * Checks which calls may move a serial number from one state to another, and that a refused call
 * leaves nothing behind. The table kCases drives the parameterized test: NumberIn brings a new
 * number into the starting state, Apply makes the one call under test, and the state, history and
 * totals are compared afterwards. The plain tests after it cover what a table of states cannot
 * show: which run owns a number, whether a doubtful number had been written, and how found numbers
 * affect the next ones handed out.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ledger/LedgerFixture.h"

namespace ostra::test {
namespace {

using ledger::SerialEvent;
using enum ledger::SerialEvent;

// The order matters: CaseName uses these values as indexes into kCalls, so a new call needs its
// name at the same position there.
enum class Call {
    kMarkWritten,
    kCommit,
    kRelease,
    kMarkInDoubt,
    kKeep,
    kSettleVoid,
    kSettleCommitted
};

struct MoveCase {
    SerialEvent From;
    Call What;
    std::optional<SerialEvent> To;  // none: refused, and the number's history unchanged
};

// Not all pairs are listed; kReserved with kSettleCommitted, for one, is not checked. Keep is
// accepted in the four states it is listed with, but changes only kInDoubt, which becomes
// kCommitted because the number has been read from a board.
const MoveCase kCases[] = {
    {kReserved, Call::kMarkWritten, kWritten},
    {kReserved, Call::kCommit, std::nullopt},
    {kReserved, Call::kRelease, kVoid},
    {kReserved, Call::kMarkInDoubt, kInDoubt},
    {kReserved, Call::kKeep, kReserved},
    {kReserved, Call::kSettleVoid, std::nullopt},
    {kWritten, Call::kMarkWritten, std::nullopt},
    {kWritten, Call::kCommit, kCommitted},
    {kWritten, Call::kRelease, std::nullopt},
    {kWritten, Call::kMarkInDoubt, kInDoubt},
    {kWritten, Call::kSettleCommitted, std::nullopt},
    {kCommitted, Call::kCommit, std::nullopt},
    {kCommitted, Call::kRelease, std::nullopt},
    {kCommitted, Call::kMarkInDoubt, std::nullopt},
    {kCommitted, Call::kKeep, kCommitted},
    {kCommitted, Call::kSettleVoid, std::nullopt},
    {kVoid, Call::kMarkWritten, std::nullopt},
    {kVoid, Call::kMarkInDoubt, std::nullopt},
    {kVoid, Call::kSettleCommitted, std::nullopt},
    {kInDoubt, Call::kMarkWritten, std::nullopt},
    {kInDoubt, Call::kCommit, std::nullopt},
    {kInDoubt, Call::kRelease, std::nullopt},
    {kInDoubt, Call::kKeep, kCommitted},
    {kInDoubt, Call::kSettleVoid, kVoid},
    {kInDoubt, Call::kSettleCommitted, kCommitted},
    {kFound, Call::kKeep, kFound},
    {kFound, Call::kSettleVoid, std::nullopt},
};

// LedgerTest is already a gtest fixture, so the parameter comes in through WithParamInterface
// rather than TestWithParam.
class LedgerMovesTest : public LedgerTest, public ::testing::WithParamInterface<MoveCase> {
  protected:
    // A number of the series brought into the state by the calls a run makes.
    uint64_t NumberIn(ledger::SerialLedger& ledger, SerialEvent state) {
        // Reserve cannot lead to this state. It arises when a run keeps a number of the series
        // that was never handed out, and kLast is such a number in a new ledger.
        if (state == kFound) {
            ledger.Keep(kCounter, kLast, Run("finder"));
            return kLast;
        }
        const uint64_t number = ledger.Reserve(kCounter, Run("owner"));
        // A commit is refused straight from kReserved, so kCommitted has to pass through kWritten
        // first.
        if (state == kWritten || state == kCommitted) {
            ledger.MarkWritten(kCounter, number, "owner");
        }
        if (state == kCommitted) {
            ledger.Commit(kCounter, number, "owner");
        } else if (state == kVoid) {
            // Release and MarkInDoubt are called on a number that is still reserved, so the
            // kInDoubt rows start from a number that was never marked written. For kReserved none
            // of these branches applies.
            ledger.Release(kCounter, number, "owner");
        } else if (state == kInDoubt) {
            ledger.MarkInDoubt(kCounter, number, "owner");
        }
        return number;
    }

    static void Apply(ledger::SerialLedger& ledger, Call call, uint64_t number) {
        // The calls that take a run id use the same "owner" as NumberIn, so a refusal comes from
        // the number's state and not from a foreign run.
        switch (call) {
            case Call::kMarkWritten:
                return ledger.MarkWritten(kCounter, number, "owner");
            case Call::kCommit:
                return ledger.Commit(kCounter, number, "owner");
            case Call::kRelease:
                return ledger.Release(kCounter, number, "owner");
            case Call::kMarkInDoubt:
                return ledger.MarkInDoubt(kCounter, number, "owner");
            case Call::kKeep:
                // Keep returns an event, which is dropped here because the test reads the state
                // instead. The reading run is deliberately not the owner: keeping is open to other
                // runs.
                ledger.Keep(kCounter, number, Run("reader", "SIM-2"));
                return;
            case Call::kSettleVoid:
                return ledger.Settle(kCounter, number, ledger::Settlement::kVoid, "board lost");
            case Call::kSettleCommitted:
                return ledger.Settle(kCounter, number, ledger::Settlement::kCommitted,
                                     "seen on a board");
        }
    }
};

TEST_P(LedgerMovesTest, a_move_is_entered_or_refused_without_a_trace) {
    const MoveCase& move = GetParam();
    auto ledger = Open();
    ledger->UseSeries(Series());
    const uint64_t number = NumberIn(*ledger, move.From);
    // Ends the test if the setup went wrong, since the move would then be tried from another state
    // than the row names.
    ASSERT_EQ(StateOf(*ledger, number), move.From);
    const std::size_t eventsBefore = ledger->History(kCounter, number).size();

    if (move.To) {
        Apply(*ledger, move.What, number);
        EXPECT_EQ(StateOf(*ledger, number), *move.To);
    } else {
        // The exception alone is not enough: the state and the number of history entries must also
        // be as before, so a refused call that still left an entry would fail.
        EXPECT_THROW(Apply(*ledger, move.What, number), ledger::LedgerError);
        EXPECT_EQ(StateOf(*ledger, number), move.From);
        EXPECT_EQ(ledger->History(kCounter, number).size(), eventsBefore);
    }
    ExpectAccountsAgree(Summary(*ledger));
}

std::string CaseName(const ::testing::TestParamInfo<MoveCase>& info) {
    static const char* const kCalls[] = {"mark_written",    "commit", "release",
                                         "mark_in_doubt",   "keep",   "settle_void",
                                         "settle_committed"};
    // The starting state and the call make the name, so no two rows may share both. The row for
    // kCommitted and kKeep becomes committed_keep.
    return ledger::EventName(info.param.From) + "_" + kCalls[static_cast<int>(info.param.What)];
}

INSTANTIATE_TEST_SUITE_P(Moves, LedgerMovesTest, ::testing::ValuesIn(kCases), CaseName);

TEST_F(LedgerTest, a_run_moves_only_its_own_numbers) {
    auto ledger = Open();
    ledger->UseSeries(Series());
    const uint64_t number = ledger->Reserve(kCounter, Run("first"));
    EXPECT_THROW(ledger->MarkWritten(kCounter, number, "second"), ledger::LedgerError);
    EXPECT_THROW(ledger->Release(kCounter, number, "second"), ledger::LedgerError);
    // Here the run is the right one but the number was never handed out, and that is refused as
    // well.
    EXPECT_THROW(ledger->MarkInDoubt(kCounter, number + 1, "first"), ledger::LedgerError);
    EXPECT_EQ(StateOf(*ledger, number), kReserved);
}

TEST_F(LedgerTest, in_doubt_keeps_whether_the_number_was_written) {
    auto ledger = Open();
    ledger->UseSeries(Series());
    const uint64_t unwritten = ledger->Reserve(kCounter, Run("a"));
    const uint64_t written = ledger->Reserve(kCounter, Run("b"));
    ledger->MarkWritten(kCounter, written, "b");
    ledger->MarkInDoubt(kCounter, unwritten, "a");
    ledger->MarkInDoubt(kCounter, written, "b");
    // Both numbers are now in the same state, so only this flag on the last entry tells whether
    // the layout had been written before the doubt arose.
    EXPECT_FALSE(ledger->History(kCounter, unwritten).back().Written);
    EXPECT_TRUE(ledger->History(kCounter, written).back().Written);
}

TEST_F(LedgerTest, keeping_binds_the_number_to_the_reading_run) {
    auto ledger = Open();
    ledger->UseSeries(Series());
    const uint64_t number = ledger->Reserve(kCounter, Run("maker"));
    ledger->MarkWritten(kCounter, number, "maker");
    ledger->Commit(kCounter, number, "maker");
    ledger->EndRun("maker");
    auto status = ledger->Status(kCounter, number);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->LastRunId, "maker");
    EXPECT_TRUE(status->WrittenByLastRun);
    EXPECT_FALSE(status->WrittenTime.empty());

    // The returned event and the state differ: the history gains a kKept entry while the number
    // stays kCommitted.
    EXPECT_EQ(ledger->Keep(kCounter, number, Run("update")), kKept);
    status = ledger->Status(kCounter, number);
    EXPECT_EQ(status->State, kCommitted);
    EXPECT_EQ(status->LastRunId, "update");
    // The last run is now "update", which only read the number, so the flag turns false although
    // "maker" did write it.
    EXPECT_FALSE(status->WrittenByLastRun);
}

TEST_F(LedgerTest, a_number_never_handed_out_is_found_and_never_handed_out) {
    auto ledger = Open();
    ledger->UseSeries(Series());
    EXPECT_EQ(ledger->Keep(kCounter, kFirst + 1, Run("reader")), kFound);
    // The first Keep made the number known, so the same call now reports kKept and not a second
    // find.
    EXPECT_EQ(ledger->Keep(kCounter, kFirst + 1, Run("again")), kKept);
    EXPECT_EQ(ledger->Reserve(kCounter, Run("r1")), kFirst);
    // 1001 was found on a board, so the reservation after 1000 skips it and gives 1002.
    EXPECT_EQ(ledger->Reserve(kCounter, Run("r2")), kFirst + 2);
    const ledger::SeriesSummary summary = Summary(*ledger);
    EXPECT_EQ(summary.Issued, 2u);
    EXPECT_EQ(summary.Found, 1u);
    // Next has passed the found number too: 1003 less 1000 is 3, and taking off the one found
    // leaves the 2 issued.
    EXPECT_EQ(summary.Next, kFirst + 3);
    ExpectAccountsAgree(summary);
    // 2000 lies just past the end of the series, so it is refused rather than entered as found.
    EXPECT_THROW(ledger->Keep(kCounter, kLast + 1, Run("reader")), ledger::LedgerError);
}

}  // namespace
}  // namespace ostra::test
