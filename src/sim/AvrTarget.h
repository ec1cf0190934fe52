#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/ChipTable.h"
#include "sim/Datasheet.h"

namespace ostra::sim {

// An AVR chip behind the programmer, as its serial programming interface shows it: four-byte
// instructions with word addresses for the flash, a page buffer the size of a real page, lock
// bits, fuses and the times a write keeps the chip busy. It answers with the chip table's
// signature. The memories behave like the real cells: a flash page is programmed as the AND of its
// cells and the page buffer until the next chip erase, while an EEPROM byte is erased as part of
// every write to it.
class AvrTarget {
  public:
    using Time = std::chrono::microseconds;

    explicit AvrTarget(const ChipInfo& chip);

    const ChipInfo& Chip() const { return chip_; }
    const Datasheet& Sheet() const { return sheet_; }
    // Signature bytes at addresses 1 and 2 (address 0 is the maker's code, 0x1E).
    void SetSignature(uint8_t first, uint8_t second);

    // How many programming-enable tries find the target out of step before it answers; never
    // answering in step models a dead target.
    void SetSyncAfter(int failedTries) { syncAfter_ = failedTries; }
    void SetNeverSync(bool never) { neverSync_ = never; }
    // A target whose fuse writes do not take: reads give the old values back.
    void SetFuseWritesFail(bool fail) { fuseWritesFail_ = fail; }
    // The chip erase leaves the EEPROM as it is, whatever the fuses say, as if EESAVE were
    // programmed for good.
    void SetEepromKeptByErase(bool kept) { eepromKeptByErase_ = kept; }
    // The page buffer is emptied after every page write, as on the chip; off only to show what
    // depends on it.
    void SetPageBufferEmptiedByWrite(bool emptied) { pageBufferEmptied_ = emptied; }

    // Reset line driven by the programmer: leaving reset ends programming mode.
    void SetReset(bool low);
    void RestartSync() { enableTries_ = 0; }
    bool InProgrammingMode() const { return programming_; }
    // How often the target has entered programming mode since it was made.
    uint64_t ProgrammingModeEntries() const { return entries_; }

    // One four-byte serial programming instruction arriving at `at` on the programmer's clock;
    // returns the four bytes shifted back. An instruction other than a busy poll that arrives
    // while the chip is still busy with a write corrupts that write.
    std::array<uint8_t, 4> Instruction(const std::array<uint8_t, 4>& bytes, Time at);
    // The same, once the chip is no longer busy.
    std::array<uint8_t, 4> Instruction(const std::array<uint8_t, 4>& bytes) {
        return Instruction(bytes, busyUntil_);
    }
    // Until when the last write keeps the chip busy.
    Time BusyUntil() const { return busyUntil_; }
    // The busy times of every write so far, added up.
    Time TotalBusy() const { return totalBusy_; }
    // Other busy times than the table's (all zero: a chip that is never busy).
    void SetBusyTimes(const BusyTimes& busy) { sheet_.Busy = busy; }

    // Erases flash, lock bits and, unless EESAVE says otherwise, the EEPROM, at once.
    void ChipErase();

    std::vector<uint8_t>& Flash() { return flash_; }
    std::vector<uint8_t>& Eeprom() { return eeprom_; }
    const std::vector<uint8_t>& Flash() const { return flash_; }
    const std::vector<uint8_t>& Eeprom() const { return eeprom_; }
    // The fuse bytes as written and read back (low, high, extended).
    std::array<uint8_t, 3>& Fuses() { return fuses_; }
    // The fuses the chip runs with: a written fuse takes effect when programming mode is left.
    std::array<uint8_t, 3> EffectiveFuses() const { return programming_ ? runningFuses_ : fuses_; }
    // Lock bits can only be cleared, until the next chip erase.
    uint8_t& LockBits() { return lockBits_; }
    // The calibration bytes the chip table gives the chip, at addresses 0, 1, ...
    const std::vector<uint8_t>& Calibration() const { return calibration_; }
    uint8_t ExtendedAddress() const { return extendedAddress_; }

  private:
    // What the chip is busy writing, so that an instruction arriving too early can spoil it.
    struct Write {
        enum class Kind { kNone, kFlash, kEeprom, kFuse, kLock, kErase } What = Kind::kNone;
        uint32_t First = 0;
        uint32_t Count = 0;
    };

    void Execute(const std::array<uint8_t, 4>& b, std::array<uint8_t, 4>& answer, Time at);
    void Busy(Write write, Time at, Time duration);
    void Corrupt(const Write& write);
    uint32_t FlashWordAddress(const std::array<uint8_t, 4>& b) const;
    void WriteFlashPage(uint32_t wordAddress);
    void WriteFlashByte(uint32_t byteAddress, uint8_t value);
    void WriteEepromPage(uint32_t address);
    bool EepromKept() const;
    bool WritesLocked() const { return (lockBits_ & 0x03) != 0x03; }
    bool ReadsLocked() const { return (lockBits_ & 0x03) == 0x00; }

    ChipInfo chip_;
    Datasheet sheet_;
    std::array<uint8_t, 3> signature_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::vector<uint8_t> pageBuffer_;    // a real page, in bytes
    std::vector<int> eepromPageBuffer_;  // -1 where nothing was loaded
    std::array<uint8_t, 3> fuses_ = {0x62, 0xD9, 0xFF};
    std::array<uint8_t, 3> runningFuses_ = fuses_;
    uint8_t lockBits_ = 0xFF;
    std::vector<uint8_t> calibration_;
    bool fuseWritesFail_ = false;
    bool eepromKeptByErase_ = false;
    bool pageBufferEmptied_ = true;
    uint8_t extendedAddress_ = 0;
    int syncAfter_ = 0;
    bool neverSync_ = false;
    int enableTries_ = 0;
    bool programming_ = false;
    uint64_t entries_ = 0;
    bool resetLow_ = false;
    Time busyUntil_{0};
    Time totalBusy_{0};
    Write busyWith_;
};

}  // namespace ostra::sim
