/*
 * Keeps one line up to date while a transfer runs. Show stores the phase and its bar in status_,
 * ShowWait adds the wait to a copy of it, and both pass through Draw, which skips a text already
 * on screen. Finish, also run by the destructor, ends the line.
 */
#include "cli/TerminalProgress.h"

#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

TerminalProgress::TerminalProgress(bool quiet)
    : TerminalProgress(stderr, !quiet && StderrIsTerminal()) {}

TerminalProgress::TerminalProgress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

TerminalProgress::~TerminalProgress() {
    Finish();
}

bool TerminalProgress::Report(void* self, int32_t position, int32_t total, ProgressPhase phase) {
    static_cast<TerminalProgress*>(self)->Show(position, total, phase);
    // Asked at every report, so Ctrl-C stops a transfer even when drawing is disabled.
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
    // Rounded down: 50% fills 15 of 30 places, 99% only 29.
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    status_ = status->Text + " [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    Draw(status_);
}

void TerminalProgress::ShowWait(unsigned silentMs) {
    if (!enabled_) {
        return;
    }
    if (const auto wait = WaitStatusText(silentMs)) {
        Draw(status_.empty() ? *wait : status_ + "  " + *wait);
    }
}

void TerminalProgress::Draw(const std::string& line) {
    if (line == lastDrawn_) {
        return;
    }
    lastDrawn_ = line;
    // Erasing to the line's end leaves nothing of a longer text before it.
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    std::fflush(out_);
    lineOpen_ = true;
}

void TerminalProgress::Finish() {
    if (lineOpen_) {
        std::fputc('\n', out_);
        lineOpen_ = false;
        // Otherwise Draw would skip the same text on the fresh line.
        lastDrawn_.clear();
    }
    status_.clear();
}

}  // namespace ostra::cli
