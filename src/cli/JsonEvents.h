#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "programmer/ProgError.h"
#include "programmer/Progress.h"

namespace ostra::cli {

// The command's result fields of an end event, in the order they were added.
using JsonFields = nlohmann::ordered_json;

// How a command ended, for the end event: ok, a link error (its code and text), or another
// failure (code null, its message).
struct JsonEnd {
    bool Ok = true;
    std::optional<int32_t> Code;
    std::string Message;

    static JsonEnd Success() { return {}; }
    static JsonEnd LinkError(const EProgError& error);
    static JsonEnd Failure(std::string message) {
        return {false, std::nullopt, std::move(message)};
    }
};

// The --json output of a command: JSON Lines on a stream, one object per event, each line
// flushed as it is written:
//   {"event":"log","line":"..."}
//   {"event":"chip","name":"ATmega644P"}
//   {"event":"progress","phase":"eeprom_read","position":0,"total":2048,"percent":0,"ended":false}
//   {"event":"end","ok":true,"code":null,"message":"","exit":0, <the command's result fields>}
// Progress events are thinned to about ten a second; a change of phase always gets through.
// Text that is not valid UTF-8 is written with U+FFFD in place of the broken bytes.
class JsonEvents {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kProgressInterval{100};

    explicit JsonEvents(std::ostream& out, Clock clock = &std::chrono::steady_clock::now);
    // One of several runs side by side on one stream: every event names the run's port after
    // its "event", and each line is written whole under the shared lock.
    JsonEvents(std::ostream& out, std::string port, std::mutex& lock);

    void Log(const std::string& line);
    void Chip(const std::string& name);
    // Any other event: {"event":name, <fields>}.
    void Event(const std::string& name, const JsonFields& fields);
    void Progress(int32_t position, int32_t total, ProgressPhase phase);
    // The last event; exitCode is the tool's exit code. Anything written after it is dropped.
    void End(const JsonEnd& end, int exitCode, const JsonFields& fields = JsonFields::object());
    bool Ended() const { return ended_; }

    // The end event's line, line end included, for where it must be written by other means (the
    // second Ctrl-C's farewell).
    static std::string EndLine(const JsonEnd& end, int exitCode,
                               const JsonFields& fields = JsonFields::object());

    // A progress hook for transfers that reports here and answers Ctrl-C with a stop.
    ProgressHook Hook() { return {&JsonEvents::Report, this}; }

    // The stable name of a phase in progress events, e.g. "flash_program"; "unknown" otherwise.
    static const char* PhaseName(ProgressPhase phase);

  private:
    static bool Report(void* self, int32_t position, int32_t total, ProgressPhase phase);
    void Write(const nlohmann::ordered_json& event);

    std::ostream& out_;
    Clock clock_;
    std::optional<std::string> port_;
    std::mutex* lock_ = nullptr;
    bool ended_ = false;
    std::optional<ProgressPhase> lastPhase_;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace ostra::cli
