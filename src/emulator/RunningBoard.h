#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "emulator/AvrCore.h"
#include "emulator/CoreChips.h"
#include "sim/AvrTarget.h"

namespace ostra::emulator {

// The board around the programmer's target chip: while the chip's reset line is high (out of
// programming mode) it runs the chip's flash and EEPROM on an emulated core, from where the
// fuses say and at the clock they select. Whatever the firmware writes to its EEPROM is the
// chip's at once, so programming mode, a board taken away and the simulator's end all find it
// there. Time is handed in: the board never looks at a clock itself.
class RunningBoard {
  public:
    using Output = std::function<void(uint8_t)>;
    // crystalHertz: the board's crystal or external clock, used where the fuses select one.
    RunningBoard(sim::AvrTarget& target, const CoreChip& chip, uint32_t crystalHertz,
                 Output output);

    // Told after every change the programmer may have made, at `now` on the caller's clock: the
    // board now on the line (0 for none; another number is another board, which arrives in
    // reset), and the chip's state. A core leaving reset starts its time at `now`.
    void Follow(int board, std::chrono::nanoseconds now);
    // Runs the core up to `now` on the caller's clock, counted from the core's start. A core
    // that fell further behind than `maxLag` drops the rest, as a paced core must.
    void RunUntil(std::chrono::nanoseconds now,
                  std::chrono::nanoseconds maxLag = std::chrono::milliseconds(100));

    bool Running() const { return core_ != nullptr && !stopped_; }
    // The core stopped by itself (its firmware crashed, or slept with interrupts off) since
    // its last start.
    bool Stopped() const { return stopped_; }
    // Where and how fast the core started last.
    const BoardStart& Start() const { return start_; }
    // How many times a core was started from reset.
    uint64_t Starts() const { return starts_; }

    bool SerialInputReady() const { return Running() && core_->SerialInputReady(); }
    void SerialInput(uint8_t byte);

  private:
    void StartCore(std::chrono::nanoseconds now);
    void TakeBackEeprom();

    sim::AvrTarget& target_;
    const CoreChip& chip_;
    uint32_t crystalHertz_;
    Output output_;
    std::unique_ptr<AvrCore> core_;
    int board_ = -1;
    bool stopped_ = false;
    BoardStart start_;
    uint64_t starts_ = 0;
    std::chrono::nanoseconds startedAt_{0};
    uint64_t cyclesHanded_ = 0;
};

}  // namespace ostra::emulator
