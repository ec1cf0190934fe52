#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programming/ProgrammingRun.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra::test {

// One board to update: its chip and the firmware it gets (with the high fuse 0xD8).
struct Board {
    std::string Chip;
    std::vector<uint8_t> Firmware;  // written as a binary file; 0xFF bytes are blank
};

// What a run under a fault did, and what it left behind.
struct RunRecord {
    RunReport Result;
    std::vector<std::string> Log;
    // The last step the log had begun when the run ended ("programming flash..."), or the last
    // line of a run that succeeded.
    std::string Step;
    bool Erased = false;
    bool PortClosed = false;
    uint64_t ElapsedUs = 0;
    // Reads that came back with fewer bytes than asked for, and the bytes the longest asked.
    int ShortReads = 0;
    std::size_t ShortReadAsked = 0;
    std::optional<std::filesystem::path> Backup;
    int Reports = 0;
    ProgressPhase AbortPhase = kFlashVerifyRunning;  // the phase of the report that said stop
};

// Runs complete updates of one board on virtual time, each on a fresh simulated programmer and
// chip, with whatever fault the caller sets up.
class FaultedUpdate {
  public:
    explicit FaultedUpdate(Board board);

    // The programmer for the next run; faults set on it apply to that run.
    sim::ProgrammerSim& Programmer() { return *ports_->Programmer; }
    SimOpener& Ports() { return *ports_; }

    // A fresh chip holding the old contents: EEPROM worth keeping, old firmware in flash.
    void PrepareChip();
    // One run; stopAtReport > 0 asks to stop at that progress report (1 is the first).
    RunRecord Run(int stopAtReport = 0);

    // Bytes the host sends in a healthy run, and the virtual time it takes.
    uint64_t HealthyBytes() const { return healthyBytes_; }
    uint64_t HealthyElapsedUs() const { return healthyElapsedUs_; }
    int HealthyReports() const { return healthyReports_; }
    // The bytes received when the healthy run reported the flash write at an address.
    uint64_t BytesBeforeFlashAt(int32_t address) const;

    const std::vector<uint8_t>& EepromBefore() const { return eepromBefore_; }
    const std::vector<uint8_t>& FlashBefore() const { return flashBefore_; }
    // The EEPROM image a backup file holds.
    std::vector<uint8_t> BackupContents(const std::filesystem::path& file) const;
    // Puts a backup back, with the fault cleared, onto an EEPROM that differs in every byte;
    // true when the chip's EEPROM is then as before.
    bool RestoreAndCompare(const std::filesystem::path& file);
    bool ChipUntouched();
    bool ChipUpdated();

  private:
    Board board_;
    TempDir dir_;
    std::filesystem::path firmwareFile_;
    std::unique_ptr<SimOpener> ports_;
    std::vector<uint8_t> eepromBefore_;
    std::vector<uint8_t> flashBefore_;
    uint64_t healthyBytes_ = 0;
    uint64_t healthyElapsedUs_ = 0;
    int healthyReports_ = 0;
    std::vector<std::pair<int32_t, uint64_t>> flashReportBytes_;
};

// The longest a read of count bytes may wait on a dead line: 1000 ms plus 1000 ms per byte.
constexpr uint64_t ReadTimeoutUs(std::size_t count) {
    return (1000 + 1000 * uint64_t{count}) * 1000;
}

}  // namespace ostra::test
