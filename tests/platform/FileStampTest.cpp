/*
 * Checks when a file's time stamps are too fresh to prove that its content is unchanged. Times are
 * nanoseconds, and the current time is passed in, so no test depends on the clock.
 */
#include "platform/FileStamp.h"

#include <gtest/gtest.h>

namespace ostra {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kNow = 1'700'000'000 * kSecond;

FileStamp Stamped(std::int64_t modified, std::int64_t changed) {
    FileStamp stamp;
    stamp.Exists = true;
    stamp.ModifiedNs = modified;
    stamp.ChangedNs = changed;
    return stamp;
}

TEST(FileStamp, a_file_changed_a_moment_ago_is_not_trusted) {
    EXPECT_TRUE(MayChangeUnseen(Stamped(kNow - kSecond, kNow - kSecond), kNow));
}

TEST(FileStamp, a_file_left_alone_for_seconds_is_trusted) {
    EXPECT_FALSE(MayChangeUnseen(Stamped(kNow - 10 * kSecond, kNow - 10 * kSecond), kNow));
}

TEST(FileStamp, a_recent_change_counts_even_with_an_old_modification_time) {
    // The modification time is an hour old, but the change time is one second old; the fresher one
    // must decide.
    EXPECT_TRUE(MayChangeUnseen(Stamped(kNow - 3600 * kSecond, kNow - kSecond), kNow));
}

TEST(FileStamp, a_time_stamp_in_the_future_is_not_trusted) {
    EXPECT_TRUE(MayChangeUnseen(Stamped(kNow + 3600 * kSecond, kNow - 10 * kSecond), kNow));
}

}  // namespace
}  // namespace ostra
