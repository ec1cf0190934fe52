/*
 * On Windows, opening the machine ledger must throw a LedgerError with exactly this text. FAIL()
 * records a failure and returns, so the catch cannot hide it.
 */
#include <gtest/gtest.h>

#include "ledger/SerialLedger.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

TEST(WindowsLedgerTest, the_windows_programs_keep_no_ledger_yet) {
    TempDir dir;
    try {
        ledger::OpenMachineLedger(dir / "ledger.sqlite");
        FAIL() << "opened a ledger";
    } catch (const ledger::LedgerError& error) {
        EXPECT_STREQ(error.what(), "serial numbers need the Linux programs for now");
    }
}

}  // namespace
}  // namespace ostra::test
