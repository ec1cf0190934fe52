/*
 * Reads and switches the serial driver's low-latency flag through Linux ioctls; one stateless
 * object serves all callers.
 */
#include "platform/posix/LowLatency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace ostra {

namespace {

class DriverLowLatency : public LowLatencyControl {
  public:
    std::optional<bool> Get(int fd) override {
        serial_struct settings{};
        // No value means the driver did not tell, which is not the same as off.
        if (ioctl(fd, TIOCGSERIAL, &settings) != 0) {
            return std::nullopt;
        }
        return (settings.flags & ASYNC_LOW_LATENCY) != 0;
    }
    bool Set(int fd, bool on) override {
        serial_struct settings{};
        // TIOCSSERIAL takes the whole structure, so the current settings are read first and only
        // the one flag changes.
        if (ioctl(fd, TIOCGSERIAL, &settings) != 0) {
            return false;
        }
        settings.flags =
            on ? settings.flags | ASYNC_LOW_LATENCY : settings.flags & ~ASYNC_LOW_LATENCY;
        return ioctl(fd, TIOCSSERIAL, &settings) == 0;
    }
};

}  // namespace

LowLatencyControl& SystemLowLatencyControl() {
    static DriverLowLatency driver;
    return driver;
}

}  // namespace ostra
