/*
 * Lends one open serial port to several links in turn. The opener owns the real port, and each
 * link gets a LentPort that forwards its calls and closes nothing when destroyed. A lent port
 * refers to the held one, so it must be gone before Release or the opener's end.
 */
#include "cli/KeptPort.h"

namespace ostra::cli {

namespace {

// The held port under another owner's name: closing this leaves the line open.
class LentPort : public SerialPort {
  public:
    explicit LentPort(SerialPort& port) : port_(port) {}
    // The callbacks live in the held port, which outlasts this object; left there, they could be
    // called after their link is gone.
    ~LentPort() override {
        // The link that set them is going.
        port_.SetStopCheck({});
        port_.SetWaitWatch({});
    }

    void SetStopCheck(StopCheck check) override { port_.SetStopCheck(std::move(check)); }
    void SetWaitWatch(WaitWatch watch) override { port_.SetWaitWatch(std::move(watch)); }
    bool StopRequested() const override { return port_.StopRequested(); }
    bool SetLineSettings(const LineSettings& settings) override {
        return port_.SetLineSettings(settings);
    }
    bool SetReadTimeouts(const ReadTimeouts& timeouts) override {
        return port_.SetReadTimeouts(timeouts);
    }
    bool SetDtr(bool asserted) override { return port_.SetDtr(asserted); }
    void PurgeReceive() override { port_.PurgeReceive(); }
    void PurgeTransmit() override { port_.PurgeTransmit(); }
    bool Write(const uint8_t* data, std::size_t count) override { return port_.Write(data, count); }
    long Read(uint8_t* buffer, std::size_t count) override { return port_.Read(buffer, count); }
    void Sleep(unsigned milliseconds) override { port_.Sleep(milliseconds); }
    uint32_t LastError() const override { return port_.LastError(); }

  private:
    SerialPort& port_;
};

}  // namespace

OpenResult KeptPort::Open(const std::string& name) {
    // While a port is held, the name is not looked at. After a failed open nothing is held, so the
    // next call tries again.
    if (!held_) {
        OpenResult opened = inner_.Open(name);
        if (!opened.Port) {
            return opened;
        }
        held_ = std::move(opened.Port);
    }
    return {std::make_unique<LentPort>(*held_), OpenFailure::kNone, 0};
}

}  // namespace ostra::cli
