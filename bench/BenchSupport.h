#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunEvents.h"

namespace ostra::bench {

// A fresh folder, removed with the object.
class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string, and it
        // holds the real folder name only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ostra-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Writes size bytes of varied data with no blank (all 0xFF) 32-byte block, so that every
// page of the chip is written and verified.
inline std::string WriteFullImage(const std::filesystem::path& path, std::size_t size,
                                  unsigned seed) {
    std::mt19937 random(seed);
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The first byte of each 32-byte block is a remainder of 255, so 0 to 254 and never 0xFF;
        // the other 31 bytes may take any value. The same seed and size give the same image.
        bytes[i] = static_cast<char>(i % 32 == 0 ? random() % 0xFF : random() & 0xFF);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(size));
    return path.string();
}

// What went over a line: bytes each way, the calls that moved them, and the time the host
// spent in deliberate waits (the protocol's reset and programming-mode delays).
struct LineCounts {
    uint64_t BytesOut = 0;
    uint64_t BytesIn = 0;
    uint64_t Writes = 0;
    uint64_t Reads = 0;
    uint64_t WaitedMs = 0;
};

// Passes every call through to the real port and counts.
class CountingPort : public SerialPort {
  public:
    CountingPort(std::unique_ptr<SerialPort> port, LineCounts& counts)
        : port_(std::move(port)), counts_(counts) {}

    bool SetLineSettings(const LineSettings& s) override { return port_->SetLineSettings(s); }
    bool SetReadTimeouts(const ReadTimeouts& t) override { return port_->SetReadTimeouts(t); }
    bool SetDtr(bool asserted) override { return port_->SetDtr(asserted); }
    void PurgeReceive() override { port_->PurgeReceive(); }
    void PurgeTransmit() override { port_->PurgeTransmit(); }
    bool Write(const uint8_t* data, std::size_t count) override {
        ++counts_.Writes;
        // Counts the bytes asked for, before the port reports whether they went out.
        counts_.BytesOut += count;
        return port_->Write(data, count);
    }
    long Read(uint8_t* buffer, std::size_t count) override {
        ++counts_.Reads;
        const long got = port_->Read(buffer, count);
        // A read that returns zero or less still counts as a call but adds no bytes; cast
        // unchecked, -1 would become a huge unsigned number.
        counts_.BytesIn += got > 0 ? static_cast<uint64_t>(got) : 0;
        return got;
    }
    void Sleep(unsigned milliseconds) override {
        // Adds the requested time, not the time that really passed.
        counts_.WaitedMs += milliseconds;
        port_->Sleep(milliseconds);
    }
    uint32_t LastError() const override { return port_->LastError(); }

  private:
    std::unique_ptr<SerialPort> port_;
    // Belongs to the creator of the port, which must outlive it.
    LineCounts& counts_;
};

class CountingOpener : public PortOpener {
  public:
    explicit CountingOpener(PortOpener& inner) : inner_(inner) {}
    OpenResult Open(const std::string& name) override {
        OpenResult result = inner_.Open(name);
        // A failed open has no port to wrap, and its result goes back unchanged.
        if (result.Port) {
            result.Port = std::make_unique<CountingPort>(std::move(result.Port), Counts);
        }
        return result;
    }
    // Totals over all ports opened here. Each port holds a reference to this member, so the opener
    // must outlive them.
    LineCounts Counts;

  private:
    PortOpener& inner_;
};

// Keeps nothing but the outcome and how long the EEPROM reads before the erase took; a
// benchmark prints no log.
class QuietObserver : public RunFrontEnd {
  public:
    void Hear(const RunEvent& event) override {
        if (const auto* line = std::get_if<run_event::LogLine>(&event)) {
            LastLine = line->Text;
        } else if (const auto* report = std::get_if<run_event::Progress>(&event)) {
            const auto now = std::chrono::steady_clock::now();
            // Progress repeats during a read, so only the first report sets the start; the default
            // time point means not yet set.
            if (report->Phase == kEepromReadRunning && EepromReads == 0 &&
                EepromReadStart == std::chrono::steady_clock::time_point{}) {
                EepromReadStart = now;
            } else if (report->Phase == kEepromReadEnded) {
                ++EepromReads;
                // Moves on with each read that ends, while the start stays. With reads from 0 to 2
                // s and 3 to 5 s, EepromReadSeconds gives 5, the gap included.
                EepromReadEnd = now;
            }
        } else if (const auto* end = std::get_if<run_event::Finished>(&event)) {
            Result = end->Report;
        }
    }

    // Needs a read that has ended; with no read at all both points are equal and the result is 0.
    double EepromReadSeconds() const {
        return std::chrono::duration<double>(EepromReadEnd - EepromReadStart).count();
    }

    std::string LastLine;
    RunReport Result;
    int EepromReads = 0;
    std::chrono::steady_clock::time_point EepromReadStart{};
    std::chrono::steady_clock::time_point EepromReadEnd{};
};

inline double Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The median and the 90th percentile of the times, as counters prefix + "median_ms" and
// prefix + "p90_ms".
inline void CountTimes(benchmark::State& state, const std::string& prefix, std::vector<double> ms) {
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters[prefix + "median_ms"] = ms[ms.size() / 2];
    state.counters[prefix + "p90_ms"] = ms[ms.size() * 9 / 10];
}

inline std::string Describe(const RunReport& result, const std::string& lastLine) {
    // Falls back to the last log line when the report carries no message of its own.
    return "run failed: " + (result.Message.empty() ? lastLine : result.Message);
}

}  // namespace ostra::bench
