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

std::vector<uint8_t> Transcript::Sent() const {
    return Collect(events_, LineEvent::Kind::kWrite);
}

std::vector<uint8_t> Transcript::Received() const {
    return Collect(events_, LineEvent::Kind::kRead);
}

}  // namespace ostra::sim
