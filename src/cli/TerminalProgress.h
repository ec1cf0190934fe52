#pragma once

#include <cstdint>
#include <string>

#include "programmer/Progress.h"

namespace ostra::cli {

// The status line and a bar on stderr, redrawn in place, when stderr is a terminal.
class TerminalProgress {
  public:
    explicit TerminalProgress(bool quiet);
    ~TerminalProgress();
    void Show(int32_t position, int32_t total, ProgressPhase phase);
    // Ends the line in progress so that what follows starts on a fresh one.
    void Finish();

    // A progress hook for transfers that also answers Ctrl-C with a stop.
    ProgressHook Hook() { return {&TerminalProgress::Report, this}; }

  private:
    static bool Report(void* self, int32_t position, int32_t total, ProgressPhase phase);

    bool enabled_;
    bool lineOpen_ = false;
    std::string lastDrawn_;
};

}  // namespace ostra::cli
