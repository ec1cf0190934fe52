#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ComPortNames.h"

namespace ostra {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ComPortNames, keeps_the_com_ports_in_order_without_their_first_colon) {
    EXPECT_THAT(ComPortNames({"COM3:", "LPT1:", "COM1:", "FILE:", "COM10:", "USB001"}),
                ElementsAre("COM3", "COM1", "COM10"));
}

TEST(ComPortNames, looks_for_com_anywhere_and_with_case) {
    EXPECT_THAT(ComPortNames({"\\\\.\\COM7", "com2:", "Ne00:", "MyCOMPort:x:"}),
                ElementsAre("\\\\.\\COM7", "MyCOMPortx:"));
}

TEST(ComPortNames, nothing_listed_gives_nothing) {
    EXPECT_THAT(ComPortNames({}), IsEmpty());
    EXPECT_THAT(ComPortNames({"LPT1:", "FILE:"}), IsEmpty());
}

}  // namespace
}  // namespace ostra
