/*
 * Keeps a block of status lines at the bottom of a terminal while several runs report from their
 * own threads. The public calls that change or print something take the mutex, change a line, and
 * then erase and redraw the whole block; log text is written between the erase and the redraw so
 * that it scrolls above. drawn_ holds how many lines the block now covers, and the erase relies on
 * it to move the cursor back. Without redrawing, only log lines and ended phases are written.
 */
#include "cli/PortStatusLines.h"

#include <algorithm>

#include "cli/TerminalText.h"

namespace ostra::cli {

namespace {

// A status line longer than the terminal would wrap and spoil the count of lines to redraw.
constexpr std::size_t kStatusWidth = 79;

// The terminal's colour for a status; black is the terminal's own.
const char* ColourOn(Rgb colour) {
    if (colour == kStatusGreen) {
        return "\033[32m";
    }
    if (colour == kStatusRed) {
        return "\033[31m";
    }
    return "";
}

}  // namespace

// Quiet also turns redrawing off, so the other methods need to test only redraw_ before they draw.
// The lines are created here and their number and port names stay fixed, which lets PortName read
// them without the lock.
PortStatusLines::PortStatusLines(std::vector<std::string> ports, std::ostream& log,
                                 std::ostream& status, bool redraw, bool quiet)
    : log_(log), status_(status), redraw_(redraw && !quiet), quiet_(quiet) {
    for (std::string& port : ports) {
        lines_.push_back({std::move(port), "", "waiting", "", kStatusBlack});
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
    // The flush puts the line out before the status block is drawn again and brings a failed write
    // to light for the check below. Once lost, the log stays lost and later lines are dropped.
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
    // Needs no shared state, so it is worked out before the lock is taken. Progress that yields no
    // status changes nothing.
    const auto status = StatusForProgress(position, total, phase);
    if (!status) {
        return;
    }
    const bool ended = status->Colour == kStatusGreen;
    const std::lock_guard<std::mutex> hold(lock_);
    Line& line = lines_.at(port);
    // Many progress calls give the same text; they skip the redraw, unless a wait note must be
    // removed.
    if (line.Status == status->Text && line.Wait.empty()) {
        return;
    }
    line.Status = status->Text;
    // Progress ends the silence, so the wait note goes, and a colour set through Show goes with
    // it.
    line.Wait.clear();
    line.Colour = kStatusBlack;
    if (redraw_) {
        Draw();
    } else if (ended && !quiet_) {
        status_ << Text(line) << std::endl;
    }
}

void PortStatusLines::Waiting(std::size_t port, unsigned silentMs) {
    const std::lock_guard<std::mutex> hold(lock_);
    Line& line = lines_.at(port);
    // No text for this length of silence clears an earlier note.
    std::string wait = WaitStatusText(silentMs).value_or("");
    if (wait == line.Wait) {
        return;
    }
    line.Wait = std::move(wait);
    if (redraw_) {
        Draw();
    }
}

void PortStatusLines::Show(std::size_t port, std::string status, Rgb colour) {
    const std::lock_guard<std::mutex> hold(lock_);
    Line& line = lines_.at(port);
    line.Status = std::move(status);
    line.Wait.clear();
    line.Colour = colour;
    Draw();
}

void PortStatusLines::Foot(std::string text) {
    const std::lock_guard<std::mutex> hold(lock_);
    foot_ = std::move(text);
    Draw();
}

void PortStatusLines::Print(const std::string& line) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (quiet_ || logLost_) {
        return;
    }
    Erase();
    log_ << line << std::endl;
    if (!log_) {
        logLost_ = true;
    }
    Draw();
}

void PortStatusLines::Bell() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (redraw_) {
        status_ << '\a' << std::flush;
    }
}

void PortStatusLines::Close() {
    const std::lock_guard<std::mutex> hold(lock_);
    // Later calls still update the lines, but Draw does nothing from here on.
    Erase();
    redraw_ = false;
}

bool PortStatusLines::LogLost() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return logLost_;
}

// Expects the lock to be held, as do Erase and Draw; the mutex is not recursive, so they must not
// take it again.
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
        // Zero makes a second erase harmless: Log erases before it writes, and Draw then erases
        // again.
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
        status_ << ColourOn(line.Colour) << EscapeControls(Text(line))
                << (line.Colour == kStatusBlack ? "" : "\033[0m") << '\n';
    }
    // Must match the lines written, the foot included: three ports and a foot make 4, and the next
    // erase goes up by 4.
    drawn_ = lines_.size();
    if (!foot_.empty()) {
        status_ << EscapeControls(foot_.substr(0, kStatusWidth)) << '\n';
        ++drawn_;
    }
    status_ << std::flush;
}

}  // namespace ostra::cli
