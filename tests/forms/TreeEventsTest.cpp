// The event contract of a window's tree (forms/FormWindow.h), on the fake toolkit that the
// forms' tests use: the toolkits' own tests walk the same steps on their windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeToolkit.h"
#include "TreeEventContract.h"

namespace ostra::formstest {
namespace {

TEST(TreeEventsTest, the_fake_tree_reports_as_every_toolkit_must) {
    FakeToolkit toolkit;
    EXPECT_THAT(TreeEventContractBreaches(toolkit), testing::IsEmpty());
}

}  // namespace
}  // namespace ostra::formstest
