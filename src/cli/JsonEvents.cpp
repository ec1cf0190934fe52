/*
 * Turns a command's events into JSON, one object to a line, and flushes each line. The event
 * methods build an object and pass it to Write, which drops it after the end event, adds the port
 * where runs share a stream, and sends it out. Transfers reach Progress through the static Report,
 * whose return value also carries the request to stop.
 */
#include "cli/JsonEvents.h"

#include <ostream>

#include "platform/Interrupt.h"
#include "programming/ErrorText.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

JsonEnd JsonEnd::LinkError(const EProgError& error) {
    return {false, error.Code, ErrorText(error.Code)};
}

JsonEvents::JsonEvents(std::ostream& out, Clock clock) : out_(out), clock_(std::move(clock)) {}

// Port and lock are set together, and Write relies on that: it dereferences the lock whenever
// there is a port. The mutex and the stream belong to the caller and must outlive this object.
JsonEvents::JsonEvents(std::ostream& out, std::string port, std::mutex& lock)
    : out_(out), clock_(&std::chrono::steady_clock::now), port_(std::move(port)), lock_(&lock) {}

void JsonEvents::Log(const std::string& line) {
    Write({{"event", "log"}, {"line", line}});
}

void JsonEvents::Chip(const std::string& name) {
    Write({{"event", "chip"}, {"name", name}});
}

void JsonEvents::Event(const std::string& name, const JsonFields& fields) {
    nlohmann::ordered_json event = {{"event", name}};
    for (const auto& [field, value] : fields.items()) {
        event[field] = value;
    }
    Write(event);
}

void JsonEvents::Progress(int32_t position, int32_t total, ProgressPhase phase) {
    const auto now = clock_();
    // The first call passes because lastPhase_ is still empty. Within one phase, calls at 0, 60
    // and 100 ms write the first and the third: a dropped call does not move lastProgress_, and
    // exactly 100 ms is enough.
    if (lastPhase_ == phase && now - lastProgress_ < kProgressInterval) {
        return;
    }
    lastPhase_ = phase;
    lastProgress_ = now;
    // An ended phase comes as (1, 1): a full bar.
    const bool ended = (static_cast<int32_t>(phase) & 1) != 0;
    Write({{"event", "progress"},
           {"phase", PhaseName(phase)},
           {"position", position},
           {"total", total},
           {"percent", total > 0 ? ProgressPercent(position, total) : 0},
           {"ended", ended}});
}

namespace {

nlohmann::ordered_json EndEvent(const JsonEnd& end, int exitCode, const JsonFields& fields) {
    nlohmann::ordered_json event = {{"event", "end"}, {"ok", end.Ok}};
    event["code"] = end.Code ? nlohmann::ordered_json(*end.Code) : nlohmann::ordered_json();
    event["message"] = end.Message;
    event["exit"] = exitCode;
    // Added after the fixed keys; a field with the name of a fixed key replaces that key's value
    // in its place.
    for (const auto& [name, value] : fields.items()) {
        event[name] = value;
    }
    return event;
}

std::string LineOf(const nlohmann::ordered_json& event) {
    // An indent of -1 keeps the object on one line. Without the replace handler, dump would throw
    // on text that is not valid UTF-8.
    return event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

}  // namespace

void JsonEvents::End(const JsonEnd& end, int exitCode, const JsonFields& fields) {
    Write(EndEvent(end, exitCode, fields));
    // Set after the write, since Write drops everything once this is true.
    ended_ = true;
}

std::string JsonEvents::EndLine(const JsonEnd& end, int exitCode, const JsonFields& fields) {
    return LineOf(EndEvent(end, exitCode, fields));
}

const char* JsonEvents::PhaseName(ProgressPhase phase) {
    switch (phase) {
        case kFlashVerifyRunning:
        case kFlashVerifyEnded:
            return "flash_verify";
        case kFlashProgramRunning:
        case kFlashProgramEnded:
            return "flash_program";
        case kFlashReadRunning:
        case kFlashReadEnded:
            return "flash_read";
        case kEepromReadRunning:
        case kEepromReadEnded:
            return "eeprom_read";
        case kEepromVerifyRunning:
        case kEepromVerifyEnded:
            return "eeprom_verify";
        case kEepromProgramRunning:
        case kEepromProgramEnded:
            return "eeprom_program";
    }
    return "unknown";
}

// A static function, as the hook carries only a function and a pointer. That pointer is this
// object, which must therefore outlive the transfer.
bool JsonEvents::Report(void* self, int32_t position, int32_t total, ProgressPhase phase) {
    static_cast<JsonEvents*>(self)->Progress(position, total, phase);
    return InterruptRequested();
}

void JsonEvents::Write(const nlohmann::ordered_json& event) {
    if (ended_) {
        return;
    }
    if (!port_) {
        out_ << LineOf(event) << std::flush;
        return;
    }
    // Puts the port second. The loop assigns "event" again, but an existing key keeps its place,
    // so a log event becomes event, port, line.
    nlohmann::ordered_json tagged = {{"event", event["event"]}, {"port", *port_}};
    for (const auto& [name, value] : event.items()) {
        tagged[name] = value;
    }
    // Held through the flush so that lines of different runs cannot mix. It guards only the
    // stream, not this object's own state.
    const std::lock_guard<std::mutex> hold(*lock_);
    out_ << LineOf(tagged) << std::flush;
}

}  // namespace ostra::cli
