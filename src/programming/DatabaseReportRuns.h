#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ledger/PgConnection.h"
#include "programming/ReportRuns.h"

namespace ostra {

// Every station's run records in the shared database (ostra.runs), as reports read them: the
// rows the local run log gives, each named by the station that sent it. A number's runs also
// come from the database's events when a station's record has not arrived yet (RunFromLedger).
// Reading throws ledger::DatabaseError when the database does not answer.
class DatabaseReportRuns : public ReportRuns {
  public:
    // Connects, and refuses a schema other than the one this program knows.
    explicit DatabaseReportRuns(const std::string& uri);

    std::vector<RunRecord> Runs() override;
    std::vector<RunRecord> RunsOfSerial(const std::string& serial) override;
    std::vector<RunRecord> RunsOfImage(const std::string& sha256) override;
    // The latest runs, newest first: the last ones (0: all), only the board's when serial is not
    // empty. For `history`.
    std::vector<RunRecord> Latest(std::size_t last, const std::string& serial);

    // Records that were no run record, as far as read.
    std::size_t Skipped() const { return skipped_; }

  private:
    std::vector<RunRecord> Read(const std::string& sql, const ledger::PgParams& params = {});

    ledger::PgConnection connection_;
    std::size_t skipped_ = 0;
};

}  // namespace ostra
