#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "programmer/Progress.h"

namespace ostra {

struct Rgb {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kStatusBlack{0, 0, 0};
inline constexpr Rgb kStatusGreen{0, 128, 0};
inline constexpr Rgb kStatusRed{255, 0, 0};

struct PhaseStatus {
    std::string Text;
    Rgb Colour;
};

// position * 100 / total in 32-bit arithmetic, truncated.
int32_t ProgressPercent(int32_t position, int32_t total);

// The status line for a progress report: a running phase's text with its percentage in black,
// an ended phase's fixed text in green; nothing for a value outside the twelve phases.
std::optional<PhaseStatus> StatusForProgress(int32_t position, int32_t total, int32_t phase);

// What a status line adds while the line has been silent for more than a second, e.g.
// "waiting for the programmer: 3 s" (whole seconds); nothing for a shorter wait.
std::optional<std::string> WaitStatusText(unsigned silentMs);

}  // namespace ostra
