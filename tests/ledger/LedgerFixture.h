/*
 * Gives a ledger test a file of its own and short ways to build arguments and read results back. A
 * test calls Open, hands Series() to UseSeries, moves numbers under the identities Run builds, and
 * then checks them with StateOf, Summary and ExpectAccountsAgree.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ledger/SerialLedger.h"
#include "support/TestSupport.h"

namespace ostra::test {

// A ledger file of its own in a temporary folder, and the series most tests use.
class LedgerTest : public ::testing::Test {
  protected:
    static constexpr const char* kCounter = "boards";
    static constexpr uint64_t kFirst = 1000;
    static constexpr uint64_t kLast = 1999;

    std::filesystem::path File() const { return dir_ / "ledger.sqlite"; }
    // Repeated calls open the same file, since the path depends only on dir_.
    std::unique_ptr<ledger::SerialLedger> Open() const { return ledger::OpenMachineLedger(File()); }
    static ledger::SeriesDefinition Series(uint64_t first = kFirst, uint64_t last = kLast) {
        return {kCounter, "bench-1", first, last};
    }
    static ledger::RunIdentity Run(const std::string& id, const std::string& port = "SIM") {
        return {id, port, "bench-1"};
    }
    static ledger::SerialEvent StateOf(ledger::SerialLedger& ledger, uint64_t number) {
        const auto status = ledger.Status(kCounter, number);
        EXPECT_TRUE(status.has_value()) << number << " is unknown";
        // ASSERT macros cannot be used in a function that returns a value, so an unknown number is
        // recorded as a failure and kKept is returned, a state no row of the moves table expects.
        return status ? status->State : ledger::SerialEvent::kKept;
    }
    static ledger::SeriesSummary Summary(ledger::SerialLedger& ledger) {
        for (const ledger::SeriesSummary& summary : ledger.Summaries()) {
            if (summary.Series.Counter == kCounter) {
                return summary;
            }
        }
        ADD_FAILURE() << "no summary of " << kCounter;
        return {};
    }
    // Handed out, counted from the mark, equals the sum of the states.
    static void ExpectAccountsAgree(const ledger::SeriesSummary& summary) {
        // Found is left out on purpose: a number first seen on a board was never handed out, so it
        // does not count as issued.
        EXPECT_EQ(summary.Issued, summary.Reserved + summary.Written + summary.Committed +
                                      summary.InDoubt + summary.Void)
            << "issued " << summary.Issued << ", reserved " << summary.Reserved << ", written "
            << summary.Written << ", committed " << summary.Committed << ", in_doubt "
            << summary.InDoubt << ", void " << summary.Void;
    }

    TempDir dir_;
};

}  // namespace ostra::test
