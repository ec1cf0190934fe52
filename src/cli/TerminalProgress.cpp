#include "cli/TerminalProgress.h"

#include <cstdio>

#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

TerminalProgress::TerminalProgress(bool quiet) : enabled_(!quiet && StderrIsTerminal()) {}

TerminalProgress::~TerminalProgress() {
    Finish();
}

bool TerminalProgress::Report(void* self, int32_t position, int32_t total, ProgressPhase phase) {
    static_cast<TerminalProgress*>(self)->Show(position, total, phase);
    return InterruptRequested();
}

void TerminalProgress::Show(int32_t position, int32_t total, ProgressPhase phase) {
    if (!enabled_) {
        return;
    }
    auto status = StatusForProgress(position, total, phase);
    if (!status) {
        return;
    }
    const int32_t percent = ProgressPercent(position, total);
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    std::string line = status->Text + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    if (line == lastDrawn_) {
        return;
    }
    lastDrawn_ = line;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    lineOpen_ = true;
}

void TerminalProgress::Finish() {
    if (lineOpen_) {
        std::fputc('\n', stderr);
        lineOpen_ = false;
        lastDrawn_.clear();
    }
}

}  // namespace ostra::cli
