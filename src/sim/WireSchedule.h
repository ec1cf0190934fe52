#pragma once

#include <algorithm>
#include <chrono>

namespace ostra::sim {

// When bytes get through a serial line that carries one byte at a time in each direction, ten
// bit times each (start bit, eight data bits, stop bit). Times are on whatever clock the
// caller reads.
class WireSchedule {
  public:
    using Time = std::chrono::nanoseconds;

    // Baud 0 is a line without pacing: every byte is through the moment it is sent. The byte
    // time is rounded up, so that the line is never faster than the real one.
    explicit WireSchedule(unsigned baud)
        : byteTime_(baud == 0 ? 0 : (10'000'000'000LL + baud - 1) / baud) {}

    Time ByteTime() const { return byteTime_; }

    // A byte from the host, seen on the line at `seen`: when it has fully reached the
    // programmer. Bytes sent in a burst queue up behind each other.
    Time Inbound(Time seen) { return inFree_ = std::max(inFree_, seen) + byteTime_; }
    // A byte the programmer sends once `ready` (when what it answers has arrived): when it has
    // fully reached the host.
    Time Outbound(Time ready) { return outFree_ = std::max(outFree_, ready) + byteTime_; }

  private:
    Time byteTime_;
    Time inFree_ = Time::min();
    Time outFree_ = Time::min();
};

}  // namespace ostra::sim
