#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "cli/JsonEvents.h"
#include "cli/TerminalProgress.h"
#include "programming/RunEvents.h"
#include "programming/RunRequest.h"

namespace ostra::cli {

class PortStatusLines;

// Whether a run of the tool is to stop: Ctrl-C, or output that can no longer be written.
using StopCheck = std::function<bool()>;
// Takes the text that a second Ctrl-C must still print once a run's backup is saved.
using FarewellSink = std::function<void(const std::string&)>;

// Where the run's output goes. A write to stdout that fails (a pipe whose reader has gone, a
// full disk) asks the run to stop, as Ctrl-C does; what is left to say, above all where the
// EEPROM is kept, then goes to stderr.
class RunOutput {
  public:
    // After each write to stdout.
    void Check();
    bool Lost() const { return lost_; }
    bool StopAsked() const;

  private:
    bool lost_ = false;
};

// The run's log on stdout, exactly as the programming dialog shows it; the status line on the
// terminal; Ctrl-C as the Abort button. Nobody answers a question here: an unrestored backup is
// pointed out on stderr.
class TerminalFrontEnd : public RunFrontEnd {
  public:
    TerminalFrontEnd(const RunRequest& request, bool quiet, bool verbose);

    void Hear(const RunEvent& event) override;
    bool StopRequested() override { return output_.StopAsked(); }
    bool Decide(const RunQuestion& question) override;

  private:
    void Log(const std::string& line);
    void Finished(const RunReport& report);

    const RunRequest& request_;
    bool quiet_;
    bool verbose_;
    TerminalProgress progress_;
    RunOutput output_;
};

// The run as JSON Lines events; the end event carries the report's chip, firmware and EEPROM.
class JsonFrontEnd : public RunFrontEnd {
  public:
    // port: named in the farewell's end line with several runs on one stream; empty otherwise.
    JsonFrontEnd(JsonEvents& events, const RunRequest& request, StopCheck stop,
                 FarewellSink farewell, std::string port = {});

    void Hear(const RunEvent& event) override;
    bool StopRequested() override { return output_.StopAsked() || stop_(); }
    bool Decide(const RunQuestion& question) override;

  private:
    void SetFarewell(const std::string& backup);

    JsonEvents& events_;
    const RunRequest& request_;
    StopCheck stop_;
    FarewellSink farewell_;
    std::string port_;
    RunOutput output_;
};

// One port's run on the status lines of several runs side by side.
class StatusLinesFrontEnd : public RunFrontEnd {
  public:
    StatusLinesFrontEnd(PortStatusLines& lines, std::size_t index, const RunRequest& request,
                        StopCheck stop, FarewellSink farewell);

    void Hear(const RunEvent& event) override;
    bool StopRequested() override { return stop_(); }

  private:
    PortStatusLines& lines_;
    std::size_t index_;
    const RunRequest& request_;
    StopCheck stop_;
    FarewellSink farewell_;
};

// A run's end as JSON: its outcome with the report's chip, firmware and EEPROM fields.
void EndJsonRun(JsonEvents& events, const RunRequest& request, const RunReport& report);

// The plain words for an unrestored backup that may be this board's, with the command that puts
// it back.
std::string UnrestoredHint(const RunRequest& request, const UnrestoredBackup& backup);

// The farewell of one of several ports: its backup's lines after the port's name.
std::string PortFarewell(const RunRequest& request, const std::filesystem::path& backup);

}  // namespace ostra::cli
