/*
 * Keeps an emulated core in step with the state of the programmer's target. Follow creates or
 * drops the core, and RunUntil turns elapsed time into cycles for it. Flash, EEPROM and fuses are
 * read from the target at each start, and the EEPROM is copied back after each run.
 */
#include "emulator/RunningBoard.h"

#include <algorithm>

namespace ostra::emulator {

RunningBoard::RunningBoard(sim::AvrTarget& target, const CoreChip& chip, uint32_t crystalHertz,
                           Output output)
    : target_(target), chip_(chip), crystalHertz_(crystalHertz), output_(std::move(output)) {}

void RunningBoard::Follow(int board, std::chrono::nanoseconds now) {
    if (board != board_) {
        // The board that went took its memories along; the next one starts from reset.
        core_.reset();
        board_ = board;
    }
    if (board == 0) {
        return;
    }
    if (target_.InProgrammingMode()) {
        if (core_ != nullptr) {
            // The copy must come before the reset, which destroys the core's EEPROM.
            TakeBackEeprom();
            core_.reset();
        }
        return;
    }
    if (core_ == nullptr) {
        StartCore(now);
    }
}

void RunningBoard::StartCore(std::chrono::nanoseconds now) {
    core_ = AvrCore::Make(std::string(chip_.Core));
    stopped_ = false;
    startedAt_ = now;
    cyclesHanded_ = 0;
    if (core_ == nullptr) {
        // core_ stays null here, so the next Follow outside programming mode tries again.
        stopped_ = true;
        return;
    }
    ++starts_;
    start_ = StartFromFuses(chip_, static_cast<uint32_t>(core_->FlashSize()), target_.Fuses(),
                            crystalHertz_);
    core_->LoadFlash(target_.Flash());
    core_->SetEeprom(target_.Eeprom());
    core_->SetFrequency(start_.Hertz);
    // The callback holds this, so the object must not move while the core lives.
    core_->OnSerialOutput([this](uint8_t byte) {
        if (output_) {
            output_(byte);
        }
    });
    core_->Reset(start_.Address);
}

void RunningBoard::TakeBackEeprom() {
    const std::vector<uint8_t> written = core_->Eeprom();
    std::vector<uint8_t>& cells = target_.Eeprom();
    std::copy_n(written.begin(), std::min(written.size(), cells.size()), cells.begin());
}

void RunningBoard::RunUntil(std::chrono::nanoseconds now, std::chrono::nanoseconds maxLag) {
    if (!Running() || now <= startedAt_) {
        return;
    }
    const auto cyclesAt = [this](std::chrono::nanoseconds time) {
        // In 128 bits: nanoseconds times hertz leave 64 bits after a few minutes.
        const auto product = static_cast<unsigned __int128>(time.count()) * start_.Hertz;
        return static_cast<uint64_t>(product / 1'000'000'000u);
    };
    // Counting from the start instead of per call keeps rounding from adding up.
    const uint64_t due = cyclesAt(now - startedAt_);
    if (due <= cyclesHanded_) {
        return;
    }
    uint64_t cycles = due - cyclesHanded_;
    // At 8 MHz a lag of 100 ms allows 800,000 cycles; the floor of 1 lets even a zero lag advance.
    const uint64_t most = std::max<uint64_t>(cyclesAt(maxLag), 1);
    if (cycles > most) {
        cycles = most;
    }
    // The full amount is booked even when capped, so dropped cycles are not owed later.
    cyclesHanded_ = due;
    if (!core_->Run(cycles)) {
        stopped_ = true;
    }
    TakeBackEeprom();
}

void RunningBoard::SerialInput(uint8_t byte) {
    if (Running()) {
        core_->SerialInput(byte);
    }
}

}  // namespace ostra::emulator
