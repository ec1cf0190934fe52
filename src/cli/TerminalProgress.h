#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/SerialPort.h"
#include "programmer/Progress.h"

namespace ostra::cli {

// The status line and a bar on stderr, redrawn in place, when stderr is a terminal.
class TerminalProgress {
  public:
    explicit TerminalProgress(bool quiet);
    // Draws on out when enabled, whatever out is.
    TerminalProgress(std::FILE* out, bool enabled);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void Show(int32_t position, int32_t total, ProgressPhase phase);
    // How long the line has been silent: after a second the status line says how long, so that
    // a dead line shows before its time-out; the next Show draws the phase alone again.
    void ShowWait(unsigned silentMs);
    // Ends the line in progress so that what follows starts on a fresh one.
    void Finish();

    // A progress hook for transfers that also answers Ctrl-C with a stop.
    ProgressHook Hook() { return {&TerminalProgress::Report, this}; }
    // A wait watch for the link that shows long waits here.
    SerialPort::WaitWatch WaitWatch() {
        return [this](unsigned silentMs) { ShowWait(silentMs); };
    }

  private:
    static bool Report(void* self, int32_t position, int32_t total, ProgressPhase phase);
    void Draw(const std::string& line);

    std::FILE* out_;
    bool enabled_;
    bool lineOpen_ = false;
    std::string status_;  // the latest phase's line, without a wait
    std::string lastDrawn_;
};

}  // namespace ostra::cli
