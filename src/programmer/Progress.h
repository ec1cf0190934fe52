#pragma once

#include <cstdint>

namespace ostra {

enum ProgressPhase : int32_t {
    kFlashVerifyRunning = 0,
    kFlashVerifyEnded = 1,
    kFlashProgramRunning = 2,
    kFlashProgramEnded = 3,
    kFlashReadRunning = 4,
    kFlashReadEnded = 5,
    kEepromReadRunning = 6,
    kEepromReadEnded = 7,
    kEepromVerifyRunning = 8,
    kEepromVerifyEnded = 9,
    kEepromProgramRunning = 10,
    kEepromProgramEnded = 11,
};

// Called before every block and once at the end of a transfer; true asks the transfer to stop.
using ProgressCallback = bool (*)(void* userData, int32_t position, int32_t total,
                                  ProgressPhase phase);

struct ProgressHook {
    ProgressCallback Callback = nullptr;
    void* UserData = nullptr;
};

}  // namespace ostra
