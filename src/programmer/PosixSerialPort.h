#pragma once

#include <string>

#include "programmer/SerialPort.h"

namespace ostra {

// A tty on POSIX: raw 8N1 without flow control, held exclusively (TIOCEXCL, and a flock that
// also stops root, whom TIOCEXCL lets through).
class PosixSerialPort : public SerialPort {
  public:
    // Opens a device path. Only character devices that are terminals are accepted, so a
    // mistyped path can never have bytes written into an ordinary file.
    static OpenResult Open(const std::string& path);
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
    explicit PosixSerialPort(int fd) : fd_(fd) {}
    bool Fail();
    // Waits until the device is ready for events, in slices that ask the stop check; false with
    // errno set when the time ran out, the wait was stopped or poll failed.
    bool WaitFor(short events, long long milliseconds);

    int fd_;
    uint32_t lastError_ = 0;
    ReadTimeouts timeouts_;
};

}  // namespace ostra
