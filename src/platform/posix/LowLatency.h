#pragma once

#include <optional>

namespace ostra {

// The tty driver's low-latency setting (TIOCGSERIAL/TIOCSSERIAL, ASYNC_LOW_LATENCY): a USB
// adapter that has it off holds received bytes back for up to 16 ms, once per echoed command.
// Apart from the port so that tests can stand in for the driver.
class LowLatencyControl {
  public:
    virtual ~LowLatencyControl() = default;
    // Nothing when the driver has no such setting (a pseudo-terminal, most non-USB ports).
    virtual std::optional<bool> Get(int fd) = 0;
    // false when the driver refuses.
    virtual bool Set(int fd, bool on) = 0;
};

// The system's driver calls.
LowLatencyControl& SystemLowLatencyControl();

}  // namespace ostra
