#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ledger/SerialLedger.h"
#include "programming/RunRecord.h"

namespace ostra {

// Where reports read their runs: rows of run records, each naming its station. The local run
// log answers today; a shared store answers with the same rows.
class ReportRuns {
  public:
    virtual ~ReportRuns() = default;

    // Every run recorded, in any order.
    virtual std::vector<RunRecord> Runs() = 0;
    // Every run of the board with this serial number, oldest first (RunsOfSerial).
    virtual std::vector<RunRecord> RunsOfSerial(const std::string& serial);
    // Every run that wrote this image, oldest first (RunsOfImage).
    virtual std::vector<RunRecord> RunsOfImage(const std::string& sha256);
};

// This user's run log, with the machine's ledger where one is given. Records older than
// station names ran here, on this host. The ledger knows the runs of every user of the
// machine: a board's runs that this user's log lacks come from its events.
class LocalReportRuns : public ReportRuns {
  public:
    // ledger may be null. Reading throws std::runtime_error when the log cannot be read.
    LocalReportRuns(std::filesystem::path runLog, ledger::SerialLedger* ledger)
        : runLog_(std::move(runLog)), ledger_(ledger) {}

    std::vector<RunRecord> Runs() override;
    std::vector<RunRecord> RunsOfSerial(const std::string& serial) override;

    // Lines of the log that were no record, as far as it was read.
    std::size_t Skipped() const { return skipped_; }

  private:
    std::filesystem::path runLog_;
    ledger::SerialLedger* ledger_;
    std::size_t skipped_ = 0;
};

// A run known only from the ledger's events of one number: its station, port, first event's
// time and how it ended (committed: "ok"; void or in_doubt: "failure"; else "unknown").
// events are one run's, oldest first; serial is the number as the caller wrote it.
RunRecord RunFromLedger(const std::vector<ledger::LedgerEntry>& events, const std::string& serial);

}  // namespace ostra
