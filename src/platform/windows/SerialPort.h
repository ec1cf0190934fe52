#pragma once

#include <windows.h>

#include <string>

#include "platform/SerialPort.h"

namespace ostra {

// A COM port on Windows, opened without sharing. The read time-outs are kept here and the line
// is waited on in slices, so that a stop check is heard while a read waits.
class Win32SerialPort : public SerialPort {
  public:
    // devicePath: the full device name (\\.\COM3), UTF-8. Only character devices that take
    // serial line settings are accepted, so a mistyped path can never have bytes written into
    // an ordinary file.
    static OpenResult Open(const std::string& devicePath);
    ~Win32SerialPort() override;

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
    explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
    bool Fail();
    // Sets the line's own time-outs for reads that wait at most waitMs (see the .cpp).
    bool SetSlice(unsigned waitMs);
    // One read call that waits at most waitMs for the first byte and returns what came.
    long ReadSlice(uint8_t* buffer, std::size_t count, unsigned waitMs);

    HANDLE handle_;
    uint32_t lastError_ = 0;
    ReadTimeouts timeouts_;
    static constexpr unsigned kUnknownSlice = ~0u;
    unsigned sliceMs_ = kUnknownSlice;  // the read wait the line is set to now
};

}  // namespace ostra
