#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "platform/SerialPort.h"

namespace ostra {

// Time on a real line is the steady clock's.
using LineClock = std::chrono::steady_clock;

long long MillisecondsSince(LineClock::time_point start);

// The read time-outs of one read on a real line, from its start: the read ends
// TotalConstant + TotalMultiplier * count ms after it began, or, once a byte has come,
// Interval ms after the latest one (when Interval is set).
class ReadDeadline {
  public:
    ReadDeadline(const ReadTimeouts& timeouts, std::size_t count);

    // How long the read may still wait for the next bytes; 0 or less when it is over.
    long long WaitLeftMs() const;
    void BytesArrived() { lastBytes_ = LineClock::now(); }
    // How long the line has been silent: since the read began, or since its latest bytes.
    long long SilentMs() const { return MillisecondsSince(lastBytes_.value_or(start_)); }

  private:
    LineClock::time_point start_ = LineClock::now();
    std::optional<LineClock::time_point> lastBytes_;
    long long totalMs_;
    unsigned intervalMs_;
};

}  // namespace ostra
