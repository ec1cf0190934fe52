// Whatever a programmer answers, the link ends in a result or a link error: no crash, no hang,
// no other failure.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "programmer/RavaRava.h"

namespace {

// A line whose far end answers with the fuzz input, byte by byte, whatever is asked.
class ScriptedPort : public ostra::SerialPort {
  public:
    // Keeps only the pointer, so the input must outlive the port; both are used within one fuzz
    // call.
    ScriptedPort(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool SetLineSettings(const ostra::LineSettings&) override { return true; }
    bool SetReadTimeouts(const ostra::ReadTimeouts&) override { return true; }
    bool SetDtr(bool) override { return true; }
    void PurgeReceive() override {}
    void PurgeTransmit() override {}
    bool Write(const uint8_t*, std::size_t) override { return true; }
    // Hands the input out in order across calls, next_ marking the first byte not yet given. Three
    // bytes read two at a time return 2, then 1, then 0 from there on. A short read returns at
    // once without waiting, so a caller that wants more bytes has to give up by itself.
    long Read(uint8_t* buffer, std::size_t count) override {
        std::size_t got = 0;
        while (got < count && next_ < size_) {
            buffer[got++] = data_[next_++];
        }
        return static_cast<long>(got);
    }
    void Sleep(unsigned) override {}
    uint32_t LastError() const override { return 0; }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

class ScriptedOpener : public ostra::PortOpener {
  public:
    ScriptedOpener(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    ostra::OpenResult Open(const std::string&) override {
        // Each Open starts again at the first input byte, since the new port has its own next_.
        return {std::make_unique<ScriptedPort>(data_, size_), ostra::OpenFailure::kNone, 0};
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ScriptedOpener opener(data, size);
    auto link = std::make_unique<ostra::TRavaRava>(&opener);
    link->Progress = {[](void*, int32_t, int32_t, ostra::ProgressPhase) { return false; }, nullptr};
    // The first EProgError skips the remaining steps. Any other exception escapes the handler and
    // counts as a crash, which is how a failure of another kind is found.
    try {
        link->OpenPort("fuzz");
        link->ResetProgrammer();
        link->GetProgrammerVersion();
        link->EnterProgrammingMode();
        link->ReadChipType();
        link->ReadEeprom();
        link->SetFlashImage(std::vector<uint8_t>(ostra::kFlashImageSize, 0x00));
        link->WriteFlash();
    } catch (const ostra::EProgError& error) {
        if (error.Code < 0 || error.Code > 14) {
            std::abort();
        }
    }
    return 0;
}
