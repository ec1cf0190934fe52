#pragma once

#include <string>

#include "platform/SerialPort.h"
#include "platform/posix/LowLatency.h"

namespace ostra {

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
