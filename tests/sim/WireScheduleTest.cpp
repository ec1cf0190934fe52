#include <gtest/gtest.h>

#include "sim/WireSchedule.h"

namespace ostra::sim {
namespace {

using Time = WireSchedule::Time;

TEST(WireScheduleTest, a_burst_crosses_the_line_one_byte_time_after_another) {
    WireSchedule wire(115200);
    const Time byte = wire.ByteTime();
    EXPECT_GE(byte.count(), 86805);  // 10 bits at 115200 baud, never less
    EXPECT_LE(byte.count(), 86806);

    const Time seen(1'000'000);
    EXPECT_EQ(wire.Inbound(seen), seen + byte);
    EXPECT_EQ(wire.Inbound(seen), seen + 2 * byte);
    // Seen a little later, yet still behind the burst on the line.
    EXPECT_EQ(wire.Inbound(seen + byte / 2), seen + 3 * byte);
    // Once the line has gone idle, the next byte starts when it is sent.
    const Time later = seen + 10 * byte;
    EXPECT_EQ(wire.Inbound(later), later + byte);
}

TEST(WireScheduleTest, an_answer_leaves_once_its_cause_has_arrived_and_follows_earlier_answers) {
    WireSchedule wire(9600);
    const Time byte = wire.ByteTime();
    const Time command = wire.Inbound(Time(0));
    // The echo and two answer bytes to one command: one after the other.
    EXPECT_EQ(wire.Outbound(command), 2 * byte);
    EXPECT_EQ(wire.Outbound(command), 3 * byte);
    EXPECT_EQ(wire.Outbound(command), 4 * byte);
    // The host's next byte may cross while answers are still under way; the other direction
    // is free.
    EXPECT_EQ(wire.Inbound(2 * byte), 3 * byte);
}

TEST(WireScheduleTest, without_a_baud_rate_every_byte_is_through_at_once) {
    WireSchedule wire(0);
    EXPECT_EQ(wire.Inbound(Time(500)), Time(500));
    EXPECT_EQ(wire.Inbound(Time(500)), Time(500));
    EXPECT_EQ(wire.Outbound(Time(700)), Time(700));
}

}  // namespace
}  // namespace ostra::sim
