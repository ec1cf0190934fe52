#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/JsonEvents.h"
#include "cli/TerminalProgress.h"
#include "programmer/ProgError.h"
#include "programming/ChipConnection.h"

namespace ostra::cli {

// Where a command that reads the board reports: for people, its lines on stdout, the status
// line on the terminal and errors on stderr; with --json, JSON Lines events on stdout only.
// Ctrl-C stops a transfer in both.
class BoardOutput {
  public:
    // port: for the hint when the system refuses it to this user. quiet: no status line, and
    // a command that succeeds prints nothing.
    BoardOutput(std::string port, bool json, bool verbose, bool quiet = false);

    // For the job: the chip once named, and the transfers' progress.
    ChipJobReport Report();

    // The command's outcome; each returns the exit code to end with. A result other than
    // kExitOk ends the JSON events with ok false and the first line as the message.
    int Done(int exitCode, const std::vector<std::string>& lines, const JsonFields& fields);
    int LinkError(const EProgError& error);
    int Failure(int exitCode, const std::string& message);

  private:
    std::string port_;
    bool verbose_;
    bool quiet_;
    std::optional<JsonEvents> json_;
    TerminalProgress terminal_;
};

}  // namespace ostra::cli
