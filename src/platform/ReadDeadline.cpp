/*
 * Measures a read against its total limit and the gap since its latest bytes, whichever ends
 * sooner.
 */
#include "platform/ReadDeadline.h"

#include <algorithm>

namespace ostra {

long long MillisecondsSince(LineClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(LineClock::now() - start).count();
}

ReadDeadline::ReadDeadline(const ReadTimeouts& timeouts, std::size_t count)
    : totalMs_(timeouts.TotalConstantMs +
               static_cast<long long>(timeouts.TotalMultiplierMs) * static_cast<long long>(count)),
      intervalMs_(timeouts.IntervalMs) {}

long long ReadDeadline::WaitLeftMs() const {
    long long left = totalMs_ - MillisecondsSince(start_);
    // With 100 ms in total, an interval of 20 and bytes at 50, at 60 the smaller of 40 and 10 is
    // left.
    if (lastBytes_ && intervalMs_ > 0) {
        left = std::min<long long>(left, intervalMs_ - MillisecondsSince(*lastBytes_));
    }
    return left;
}

}  // namespace ostra
