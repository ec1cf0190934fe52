/*
 * Wraps an opened serial port so that its traffic passes through unchanged while a text copy goes
 * to a trace file. Data lines hold hex bytes; events such as DTR changes, waits and failures start
 * with #. The opener owns the file and lends it to each port it wraps, so it has to outlive those
 * ports: even a port's destructor writes to it. Line settings, timeouts, purges and stop checks
 * are forwarded without a trace line.
 */
#include "programmer/TracingSerialPort.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ostra {

namespace {

class TracingSerialPort : public SerialPort {
  public:
    TracingSerialPort(std::unique_ptr<SerialPort> inner, std::FILE* trace)
        : inner_(std::move(inner)), trace_(trace) {}
    // Written while inner_ still exists, since members are destroyed after the destructor body.
    ~TracingSerialPort() override { Note("close"); }

    void SetStopCheck(StopCheck check) override { inner_->SetStopCheck(std::move(check)); }
    void SetWaitWatch(WaitWatch watch) override { inner_->SetWaitWatch(std::move(watch)); }
    bool StopRequested() const override { return inner_->StopRequested(); }

    bool SetLineSettings(const LineSettings& settings) override {
        return inner_->SetLineSettings(settings);
    }
    bool SetReadTimeouts(const ReadTimeouts& timeouts) override {
        return inner_->SetReadTimeouts(timeouts);
    }
    bool SetDtr(bool asserted) override {
        Note(asserted ? "dtr on" : "dtr off");
        return inner_->SetDtr(asserted);
    }
    void PurgeReceive() override { inner_->PurgeReceive(); }
    void PurgeTransmit() override { inner_->PurgeTransmit(); }
    bool Write(const uint8_t* data, std::size_t count) override {
        // Traced before the write, so the bytes are on record even when the inner port fails.
        Bytes(">", data, count);
        bool written = inner_->Write(data, count);
        if (!written) {
            Note("write failed");
        }
        return written;
    }
    long Read(uint8_t* buffer, std::size_t count) override {
        long got = inner_->Read(buffer, count);
        // A negative count has to be ruled out before the casts below, which would turn it into a
        // huge length.
        if (got < 0) {
            Note("read failed");
        } else {
            Bytes("<", buffer, static_cast<std::size_t>(got));
            if (static_cast<std::size_t>(got) < count) {
                std::fprintf(trace_, "# read time-out: %ld of %zu bytes\n", got, count);
            }
        }
        return got;
    }
    void Sleep(unsigned milliseconds) override {
        std::fprintf(trace_, "# wait %u ms\n", milliseconds);
        inner_->Sleep(milliseconds);
    }
    uint32_t LastError() const override { return inner_->LastError(); }

  private:
    void Note(const char* what) { std::fprintf(trace_, "# %s\n", what); }
    void Bytes(const char* direction, const uint8_t* data, std::size_t count) {
        // A read that got nothing leaves only its time-out line.
        if (count == 0) {
            return;
        }
        std::fputs(direction, trace_);
        for (std::size_t i = 0; i < count; ++i) {
            std::fprintf(trace_, " %02X", data[i]);
        }
        std::fputc('\n', trace_);
    }

    std::unique_ptr<SerialPort> inner_;
    std::FILE* trace_;
};

}  // namespace

TracingPortOpener::TracingPortOpener(PortOpener& inner, const std::string& traceFile)
    : inner_(inner), trace_(std::fopen(traceFile.c_str(), "w")) {
    // The destructor closes the file without a null check; that holds because it does not run when
    // this constructor throws.
    if (trace_ == nullptr) {
        throw std::runtime_error("Cannot write trace file " + traceFile + ": " +
                                 std::strerror(errno));
    }
}

TracingPortOpener::~TracingPortOpener() {
    std::fclose(trace_);
}

OpenResult TracingPortOpener::Open(const std::string& name) {
    std::fprintf(trace_, "# open %s\n", name.c_str());
    OpenResult result = inner_.Open(name);
    // On failure the inner result goes back as it is, so the caller still sees its error code.
    if (result.Port) {
        result.Port = std::make_unique<TracingSerialPort>(std::move(result.Port), trace_);
    } else {
        std::fprintf(trace_, "# open failed: %s\n",
                     std::strerror(static_cast<int>(result.SystemError)));
    }
    return result;
}

}  // namespace ostra
