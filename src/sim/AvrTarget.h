#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/ChipTable.h"

namespace ostra::sim {

// An AVR chip behind the programmer, as far as serial programming can see it. The memories behave
// like the real cells: a flash write can only clear bits until the next chip erase, while an
// EEPROM byte is erased as part of every write to it.
class AvrTarget {
  public:
    explicit AvrTarget(const ChipInfo& chip);

    const ChipInfo& Chip() const { return chip_; }
    // Signature bytes at addresses 1 and 2 (address 0 is the maker's code, 0x1E).
    void SetSignature(uint8_t first, uint8_t second);

    // How many programming-enable tries find the target out of step before it answers; never
    // answering in step models a dead target.
    void SetSyncAfter(int failedTries) { syncAfter_ = failedTries; }
    void SetNeverSync(bool never) { neverSync_ = never; }
    // A target whose fuse writes do not take: reads give the old values back.
    void SetFuseWritesFail(bool fail) { fuseWritesFail_ = fail; }
    // A chip whose EESAVE fuse is programmed: the chip erase leaves the EEPROM as it is.
    void SetEepromKeptByErase(bool kept) { eepromKeptByErase_ = kept; }

    // Reset line driven by the programmer: leaving reset ends programming mode.
    void SetReset(bool low);
    void RestartSync() { enableTries_ = 0; }
    bool InProgrammingMode() const { return programming_; }
    // How often the target has entered programming mode since it was made.
    uint64_t ProgrammingModeEntries() const { return entries_; }

    // One four-byte serial programming instruction; returns the four bytes shifted back.
    std::array<uint8_t, 4> Instruction(const std::array<uint8_t, 4>& bytes);

    // Programmer-level memory access (its "W", "S", "R", "w", "r" commands).
    void WriteFlashDirect(uint32_t address, const uint8_t* data, std::size_t count);
    void LoadPageBuffer(uint32_t address, const uint8_t* data, std::size_t count);
    void WritePage(uint32_t address);
    void ReadFlash(uint32_t address, uint8_t* out, std::size_t count) const;
    void WriteEeprom(uint32_t address, const uint8_t* data, std::size_t count);
    void ReadEeprom(uint32_t address, uint8_t* out, std::size_t count) const;

    void ChipErase();

    std::vector<uint8_t>& Flash() { return flash_; }
    std::vector<uint8_t>& Eeprom() { return eeprom_; }
    const std::vector<uint8_t>& Flash() const { return flash_; }
    const std::vector<uint8_t>& Eeprom() const { return eeprom_; }
    std::array<uint8_t, 3>& Fuses() { return fuses_; }  // low, high, extended
    // Lock bits can only be cleared, until the next chip erase.
    uint8_t& LockBits() { return lockBits_; }
    // The calibration bytes the chip table gives the chip, at addresses 0, 1, ...
    const std::vector<uint8_t>& Calibration() const { return calibration_; }
    uint8_t ExtendedAddress() const { return extendedAddress_; }

  private:
    uint32_t FlashIndex(uint32_t address) const;

    ChipInfo chip_;
    std::array<uint8_t, 3> signature_;
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> eeprom_;
    std::vector<uint8_t> pageBuffer_;
    std::array<uint8_t, 3> fuses_ = {0x62, 0xD9, 0xFF};
    uint8_t lockBits_ = 0xFF;
    std::vector<uint8_t> calibration_;
    bool fuseWritesFail_ = false;
    bool eepromKeptByErase_ = false;
    uint8_t extendedAddress_ = 0;
    int syncAfter_ = 0;
    bool neverSync_ = false;
    int enableTries_ = 0;
    bool programming_ = false;
    uint64_t entries_ = 0;
    bool resetLow_ = false;
};

}  // namespace ostra::sim
