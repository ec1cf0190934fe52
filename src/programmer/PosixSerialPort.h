#pragma once

#include <optional>
#include <string>

#include "programmer/SerialPort.h"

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

// A tty on POSIX: raw 8N1 without flow control, held exclusively (TIOCEXCL, and a flock that
// also stops root, whom TIOCEXCL lets through), in low-latency mode while it is open where
// the driver offers it.
class PosixSerialPort : public SerialPort {
  public:
    // Opens a device path. Only character devices that are terminals are accepted, so a
    // mistyped path can never have bytes written into an ordinary file.
    static OpenResult Open(const std::string& path,
                           LowLatencyControl& latency = SystemLowLatencyControl());
    ~PosixSerialPort() override;

    bool SetLineSettings(const LineSettings& settings) override;
    bool SetReadTimeouts(const ReadTimeouts& timeouts) override;
    bool SetDtr(bool asserted) override;
    void PurgeReceive() override;
    void PurgeTransmit() override;
    bool Write(const uint8_t* data, std::size_t count) override;
    long Read(uint8_t* buffer, std::size_t count) override;
    void Sleep(unsigned milliseconds) override;
    uint32_t LastError() const override { return lastError_; }

  private:
    PosixSerialPort(int fd, LowLatencyControl& latency) : fd_(fd), latency_(latency) {}
    bool Fail();
    void EnterLowLatency();
    // Waits until the device is ready for events, in slices that ask the stop check; false with
    // errno set when the time ran out, the wait was stopped or poll failed.
    bool WaitFor(short events, long long milliseconds);

    int fd_;
    LowLatencyControl& latency_;
    // Set when this port turned low latency on, so that closing turns it off again.
    bool restoreLatency_ = false;
    uint32_t lastError_ = 0;
    ReadTimeouts timeouts_;
};

}  // namespace ostra
