#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/TerminalProgress.h"
#include "programmer/ProgError.h"
#include "programming/ChipConnection.h"

namespace ostra::cli {

// A result field of a command: its name and its value, already written as JSON.
using JsonField = std::pair<std::string, std::string>;

// Where a command that reads the board reports: for people, its lines on stdout, the status
// line on the terminal and errors on stderr; with --json, JSON Lines events on stdout only.
// Ctrl-C stops a transfer in both.
class BoardOutput {
  public:
    BoardOutput(bool json, bool verbose);

    // For the job: the chip once named, and the transfers' progress.
    ChipJobReport Report();

    // The command's outcome; each returns the exit code to end with.
    int Done(int exitCode, const std::vector<std::string>& lines,
             const std::vector<JsonField>& fields);
    int LinkError(const EProgError& error);
    int Failure(int exitCode, const std::string& message);

  private:
    static bool OnProgress(void* self, int32_t position, int32_t total, ProgressPhase phase);
    void End(bool ok, const std::string& code, const std::string& message,
             const std::vector<JsonField>& fields);

    bool json_;
    bool verbose_;
    TerminalProgress terminal_;
    int32_t lastPhase_ = -1;
    int64_t lastProgressMs_ = 0;
};

}  // namespace ostra::cli
