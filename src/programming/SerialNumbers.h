#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/SerialLayout.h"
#include "ledger/SerialLedger.h"
#include "programming/RunStore.h"

namespace ostra {

// An item's serial numbers as a run's store: the board keeps the number it holds, a blank board
// is given the series' next one, and the ledger hears of every step. A run of an item without a
// serial layout passes it untouched. One object serves one run at a time.
class SerialNumbers : public RunStore {
  public:
    // machine: this machine's host name; a series lives on one machine's ledger only.
    SerialNumbers(ledger::SerialLedger& ledger, std::string machine);

    // The series lives here, and the ledger takes the catalog's range.
    void BeforePort(const RunRequest& request) override;
    // The keep rule on what the board read, or the backup's rules when one is written instead.
    void BeforeErase(const RunRequest& request, BeforeEraseView& view) override;
    // The saved backup holds the board's number: the ledger learns its digest.
    void BeforeEraseSent(const RunRequest& request, const RunReport& report) override;
    // The layout's block verified on the board: the number is written.
    void EepromVerified(const RunRequest& request, uint32_t end, const RunLog& log) override;
    // Committed, void or in doubt, as the run ended; the run's lock goes.
    std::optional<std::string> AfterRun(const RunRequest& request,
                                        const RunReport& report) override;
    bool KeepsSerialNumbers() const override { return true; }

  private:
    enum class Board {
        kUntouched,  // nothing decided (no layout, or the run stopped before)
        kKept,       // the board holds its number and keeps it
        kReserved,   // a new number goes onto the board
        kPutBack,    // a backup's number goes back onto the board
    };

    void KeepRule(const RunRequest& request, BeforeEraseView& view,
                  const catalog::SerialReading& board);
    void BackupRules(const RunRequest& request, BeforeEraseView& view,
                     const catalog::SerialReading& board);
    void Keep(BeforeEraseView& view, uint64_t number);
    void Reserve(BeforeEraseView& view);
    ledger::RunIdentity Identity() const;
    const catalog::SerialLayout& Layout() const { return *layout_; }

    ledger::SerialLedger& ledger_;
    std::string machine_;
    // The current run's.
    std::optional<catalog::SerialLayout> layout_;
    std::string port_;
    std::string runId_;
    Board board_ = Board::kUntouched;
    uint64_t number_ = 0;
    bool written_ = false;
    std::string problem_;  // a ledger step after the erase that failed, for the log's end
};

// What a board holds at a layout, as people read it: the number, "none (blank)" or "none
// (damaged bytes at 0x10)".
std::string SerialReadingText(const catalog::SerialLayout& layout,
                              const catalog::SerialReading& reading);

// An EEPROM address as the serial numbers' texts give it, e.g. "0x10".
std::string SerialAddressText(uint32_t address);

// Throws std::runtime_error ("series S lives on HOST") unless the layout's series lives on this
// machine or in the shared database.
void CheckSeriesLivesHere(const catalog::SerialLayout& layout, const std::string& machine);

// Whether a host name is this machine's: host names compare without regard to case.
bool SameHost(const std::string& a, const std::string& b);

}  // namespace ostra
