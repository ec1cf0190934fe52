#include "cli/PortStatusLines.h"

#include <algorithm>

#include "cli/TerminalText.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

namespace {

// A status line longer than the terminal would wrap and spoil the count of lines to redraw.
constexpr std::size_t kStatusWidth = 79;

}  // namespace

PortStatusLines::PortStatusLines(std::vector<std::string> ports, std::ostream& log,
                                 std::ostream& status, bool redraw, bool quiet)
    : log_(log), status_(status), redraw_(redraw && !quiet), quiet_(quiet) {
    for (std::string& port : ports) {
        lines_.push_back({std::move(port), "", "waiting", ""});
    }
    const std::lock_guard<std::mutex> hold(lock_);
    Draw();
}

void PortStatusLines::Log(std::size_t port, const std::string& line) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (quiet_ || logLost_) {
        return;
    }
    Erase();
    log_ << lines_.at(port).Port << ": " << line << std::endl;
    if (!log_) {
        logLost_ = true;
    }
    Draw();
}

void PortStatusLines::Chip(std::size_t port, const std::string& chip) {
    const std::lock_guard<std::mutex> hold(lock_);
    lines_.at(port).Chip = chip;
    Draw();
}

void PortStatusLines::Phase(std::size_t port, int32_t position, int32_t total,
                            ProgressPhase phase) {
    const auto status = StatusForProgress(position, total, phase);
    if (!status) {
        return;
    }
    const bool ended = status->Colour == kStatusGreen;
    const std::lock_guard<std::mutex> hold(lock_);
    Line& line = lines_.at(port);
    if (line.Status == status->Text && line.Wait.empty()) {
        return;
    }
    line.Status = status->Text;
    line.Wait.clear();
    if (redraw_) {
        Draw();
    } else if (ended && !quiet_) {
        status_ << Text(line) << std::endl;
    }
}

void PortStatusLines::Waiting(std::size_t port, unsigned silentMs) {
    const std::lock_guard<std::mutex> hold(lock_);
    Line& line = lines_.at(port);
    std::string wait = WaitStatusText(silentMs).value_or("");
    if (wait == line.Wait) {
        return;
    }
    line.Wait = std::move(wait);
    if (redraw_) {
        Draw();
    }
}

void PortStatusLines::Close() {
    const std::lock_guard<std::mutex> hold(lock_);
    Erase();
    redraw_ = false;
}

bool PortStatusLines::LogLost() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return logLost_;
}

std::string PortStatusLines::Text(const Line& line) const {
    std::string text =
        line.Port + "  " + (line.Chip.empty() ? "-" : line.Chip) + "  " + line.Status;
    if (!line.Wait.empty()) {
        text += "  " + line.Wait;
    }
    if (text.size() > kStatusWidth) {
        text.resize(kStatusWidth);
    }
    return text;
}

void PortStatusLines::Erase() {
    if (drawn_ > 0) {
        // To the start of the first status line, and clear from there down.
        status_ << "\033[" << drawn_ << "F\033[J" << std::flush;
        drawn_ = 0;
    }
}

void PortStatusLines::Draw() {
    if (!redraw_) {
        return;
    }
    Erase();
    for (const Line& line : lines_) {
        // Drawn on a terminal: a port's or chip's name shows its control characters.
        status_ << EscapeControls(Text(line)) << '\n';
    }
    status_ << std::flush;
    drawn_ = lines_.size();
}

}  // namespace ostra::cli
