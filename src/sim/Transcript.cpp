/*
 * Keeps a bounded record of line events and command bytes, and rebuilds one direction's byte
 * stream by walking the events still kept. Sent and Received therefore reach back no further than
 * the trimming in Add allows.
 */
#include "sim/Transcript.h"

namespace ostra::sim {

namespace {
std::vector<uint8_t> Collect(const std::vector<LineEvent>& events, LineEvent::Kind kind) {
    std::vector<uint8_t> bytes;
    for (const LineEvent& event : events) {
        if (event.Type == kind) {
            bytes.insert(bytes.end(), event.Bytes.begin(), event.Bytes.end());
        }
    }
    return bytes;
}
}  // namespace

void Transcript::Add(LineEvent event) {
    // The event that finds 200,000 kept drops 100,000 and leaves 100,001 once added.
    if (events_.size() >= kKeptEvents) {
        // The oldest half goes at once, so that trimming costs little per event.
        events_.erase(events_.begin(),
                      events_.begin() + static_cast<std::ptrdiff_t>(kKeptEvents / 2));
    }
    events_.push_back(std::move(event));
}

void Transcript::AddCommand(char command) {
    // Trimmed apart from the events, so the two records may reach back differently far.
    if (commands_.size() >= kKeptCommands) {
        commands_.erase(0, kKeptCommands / 2);
    }
    commands_.push_back(command);
}

std::vector<uint8_t> Transcript::Sent() const {
    return Collect(events_, LineEvent::Kind::kWrite);
}

std::vector<uint8_t> Transcript::Received() const {
    return Collect(events_, LineEvent::Kind::kRead);
}

}  // namespace ostra::sim
