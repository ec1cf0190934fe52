#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostra {

struct LineSettings {
    int Baud = 115200;
    int DataBits = 8;
    char Parity = 'N';
    int StopBits = 1;
};

// The three read time-outs: a read of n bytes gives up TotalConstant + TotalMultiplier * n ms
// after it started, or as soon as more than Interval ms pass between two bytes.
struct ReadTimeouts {
    unsigned IntervalMs = 0;
    unsigned TotalMultiplierMs = 0;
    unsigned TotalConstantMs = 0;
};

// One serial line, opened exclusively, as the link needs it. The line closes with the object.
// Implementations: a POSIX tty, and the in-process simulated programmer.
class SerialPort {
  public:
    // Asked now and then while a call waits on the line (a read or write that waits for the
    // device, a pause); true ends that wait at once. This is how an abort reaches a dead line.
    using StopCheck = std::function<bool()>;
    // How long a wait runs at most before the check is asked again.
    static constexpr unsigned kStopPollMs = 50;
    // Told, each time a read or write that waits for the device asks the stop check, how long
    // the line has been silent: since the call began, or since its latest byte. The time is the
    // line's own (virtual on the simulator). It changes no time-out; it lets a long wait show.
    using WaitWatch = std::function<void(unsigned silentMs)>;

    virtual ~SerialPort() = default;

    // Virtual so that a port wrapping another one can hand both on.
    virtual void SetStopCheck(StopCheck check) { stopCheck_ = std::move(check); }
    virtual void SetWaitWatch(WaitWatch watch) { waitWatch_ = std::move(watch); }
    // True once a wait was ended by the check: the call that waited came back short or failed,
    // and every later wait ends at once.
    virtual bool StopRequested() const { return stopped_; }

    virtual bool SetLineSettings(const LineSettings& settings) = 0;
    virtual bool SetReadTimeouts(const ReadTimeouts& timeouts) = 0;
    // false when the line refuses the change; a line without modem lines accepts it.
    virtual bool SetDtr(bool asserted) = 0;
    virtual void PurgeReceive() = 0;
    virtual void PurgeTransmit() = 0;
    // Blocking write of all count bytes; false on failure.
    virtual bool Write(const uint8_t* data, std::size_t count) = 0;
    // Blocking read of up to count bytes within the read time-outs. Returns the number of bytes
    // read (short when the time-outs ran out), or -1 on failure.
    virtual long Read(uint8_t* buffer, std::size_t count) = 0;
    // Waits the given time on the line's clock (virtual for the simulator).
    virtual void Sleep(unsigned milliseconds) = 0;
    // The platform's last error of the latest failed call (errno on POSIX).
    virtual uint32_t LastError() const = 0;

  protected:
    // For implementations, between slices of at most kStopPollMs of waiting.
    bool ShouldStop() {
        if (!stopped_ && stopCheck_ && stopCheck_()) {
            stopped_ = true;
        }
        return stopped_;
    }
    // The same for a read or write waiting on the device, which first tells the watch.
    bool ShouldStopWaiting(long long silentMs) {
        if (waitWatch_ && !stopped_) {
            waitWatch_(static_cast<unsigned>(std::clamp<long long>(silentMs, 0, UINT_MAX)));
        }
        return ShouldStop();
    }

  private:
    StopCheck stopCheck_;
    WaitWatch waitWatch_;
    bool stopped_ = false;
};

enum class OpenFailure { kNone, kInUse, kNotFound, kOther };

struct OpenResult {
    std::unique_ptr<SerialPort> Port;
    OpenFailure Failure = OpenFailure::kNone;
    uint32_t SystemError = 0;
};

// Opens ports by the name a user gives. The link takes its ports from here, so that a
// simulated programmer can stand where the device would.
class PortOpener {
  public:
    virtual ~PortOpener() = default;
    virtual OpenResult Open(const std::string& name) = 0;
};

}  // namespace ostra
