/*
 * Turns the numbers of a progress report, or the length of a silence, into status line text. The
 * phase selects a table entry, and that entry decides whether the percentage is worked out at all.
 * Nothing is kept between calls.
 */
#include "programming/PhaseStatus.h"

#include <array>

namespace ostra {

namespace {

struct PhaseText {
    const char* Text;
    bool Running;
};

// The phase number is the index, so the order of the entries must follow the phase values. Each
// running text is followed by the text for its end.
constexpr std::array<PhaseText, 12> kPhases = {{
    {"Verifying flash... ", true},
    {"Flash verifyed ok.", false},
    {"Programming/Verifying flash... ", true},
    {"Flash programmed ok.", false},
    {"Reading flash...", true},
    {"Reading flash ok.", false},
    {"Reading EEProm... ", true},
    {"Reading EEProm ok.", false},
    {"Verifying EEProm... ", true},
    {"EEProm verify ok.", false},
    {"Programming/Verifying EEProm... ", true},
    {"EEProm programmed ok.", false},
}};

}  // namespace

int32_t ProgressPercent(int32_t position, int32_t total) {
    if (total == 0) {
        return 0;
    }
    // The unsigned product keeps an overflow defined. For 50 of 128 this is 5000 / 128, shown as
    // 39.
    return static_cast<int32_t>(static_cast<uint32_t>(position) * 100U) / total;
}

std::optional<PhaseStatus> StatusForProgress(int32_t position, int32_t total, int32_t phase) {
    if (phase < 0 || phase >= static_cast<int32_t>(kPhases.size())) {
        return std::nullopt;
    }
    const PhaseText& entry = kPhases[static_cast<std::size_t>(phase)];
    // An ended phase ignores position and total, so its report may carry placeholder numbers such
    // as 1 and 1.
    if (!entry.Running) {
        return PhaseStatus{entry.Text, kStatusGreen};
    }
    return PhaseStatus{entry.Text + std::to_string(ProgressPercent(position, total)) + "%",
                       kStatusBlack};
}

std::optional<std::string> WaitStatusText(unsigned silentMs) {
    // Answers come within milliseconds; a second of silence is worth telling.
    if (silentMs <= 1000) {
        return std::nullopt;
    }
    // Whole seconds are cut, not rounded: 1001 ms shows as 1 s and 3999 ms as 3 s.
    return "waiting for the programmer: " + std::to_string(silentMs / 1000) + " s";
}

}  // namespace ostra
