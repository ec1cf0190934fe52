/*
 * Turns a short text into the point at which the process kills itself, and carries out the kill.
 * Parse fills either a byte count or a step with its side, so a KillPoint reacts to one kind of
 * question and a default one to none. SentTally separately keeps the largest byte count noted.
 */
#include "killable/KillPoint.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace ostra::test {

namespace {

constexpr std::array<std::pair<const char*, RunStep>, 6> kStepNames{{
    {"reserve", RunStep::kReserve},
    {"backup", RunStep::kBackup},
    {"erase", RunStep::kErase},
    {"written", RunStep::kWritten},
    {"commit", RunStep::kCommit},
    {"record", RunStep::kRecord},
}};

}  // namespace

KillPoint KillPoint::FromEnvironment() {
    const char* text = std::getenv("OSTRA_KILL_AT");
    return text == nullptr ? KillPoint{} : Parse(text);
}

KillPoint KillPoint::Parse(const std::string& text) {
    KillPoint point;
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string what = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (kind == "bytes" && !what.empty()) {
        point.bytes_ = std::stoull(what);
        return point;
    }
    if (kind == "before" || kind == "after") {
        point.after_ = kind == "after";
        for (const auto& [name, step] : kStepNames) {
            if (what == name) {
                point.step_ = step;
                return point;
            }
        }
    }
    throw std::invalid_argument("OSTRA_KILL_AT names no kill point: " + text);
}

// With a point at 100 bytes, 90 sent and 16 to come, the answer is 10. A count that ends exactly
// on the point also dies, after sending all of it. The min keeps the subtraction from wrapping
// below zero when sent is already past the point.
std::optional<std::size_t> KillPoint::BytesBeforeDeath(uint64_t sent, std::size_t count) const {
    if (!bytes_ || sent + count < *bytes_) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*bytes_ - std::min(sent, *bytes_));
}

void KillPoint::Before(RunStep step) const {
    if (step_ == step && !after_) {
        Die();
    }
}

void KillPoint::After(RunStep step) const {
    if (step_ == step && after_) {
        Die();
    }
}

void KillPoint::Die() {
    ::kill(::getpid(), SIGKILL);
    std::abort();  // not reached
}

void SentTally::Note(uint64_t sent) {
    uint64_t most = most_.load();
    // A failed exchange reloads most, so the loop ends once another thread has stored a larger
    // count.
    while (sent > most && !most_.compare_exchange_weak(most, sent)) {
    }
}

void SentTally::WriteIfAsked() const {
    if (const char* file = std::getenv("OSTRA_SENT_BYTES")) {
        std::ofstream(file) << most_.load() << '\n';
    }
}

}  // namespace ostra::test
