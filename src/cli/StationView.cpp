/*
 * Builds the short texts a programming station shows for each port and passes them to lines_,
 * which does the drawing. Waiting, Chip, Progress, Pass and Fail change what a port's line shows,
 * while Finished counts the board, prints its record and renews the counts below. The two counters
 * are shared between the ports' threads and guarded by lock_, which also keeps whole the notes
 * written to errors_.
 */
#include "cli/StationView.h"

#include <cstdio>
#include <ctime>

#include "platform/LocalTime.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

namespace {

// A reason longer than this would push the operator's instruction off the line.
constexpr std::size_t kReasonWidth = 40;

// Message and backup path are added for a failed board only, so a programmed one's line ends with
// its time or its serial.
std::string FinishedLine(const BoardResult& result, const std::string& serial) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", result.Seconds);
    std::string line = LocalDateTimeText(std::time(nullptr)) + "  " + result.Port + "  " +
                       (result.Chip.empty() ? "-" : result.Chip) + "  " +
                       (result.Ok ? "programmed" : "failed") + "  " + seconds;
    if (!serial.empty()) {
        line += "  serial " + serial;
    }
    if (!result.Ok) {
        line += "  " + result.Message;
        if (!result.Backup.empty()) {
            line += "; eeprom backup kept in " + result.Backup;
        }
    }
    return line;
}

}  // namespace

std::string PassText(const std::string& serial) {
    return serial.empty() ? "PASS: take the board off"
                          : "PASS serial " + serial + ": take the board off";
}

// The order of the cuts matters: the full stop is removed from the first clause, and the width is
// measured last. Without a "; " find gives npos and substr keeps the whole reason.
std::string FailText(const std::string& reason) {
    // What the operator needs of a reason is its first clause: the rest (what was kept, which
    // command mends it) is in the log and the record.
    std::string shown = reason.substr(0, reason.find("; "));
    // The error texts end in a full stop, which the instruction after them would follow.
    if (!shown.empty() && shown.back() == '.') {
        // The emptiness test comes first because back() on an empty string is undefined.
        shown.pop_back();
    }
    // The board's damaged serial bytes: the address means nothing at the line.
    if (shown.find("holds no valid serial number") != std::string::npos) {
        shown = "no valid serial number";
    }
    if (shown.size() > kReasonWidth) {
        // The three dots count towards the width: a 50-character reason keeps 37 characters and
        // comes out at exactly 40.
        shown = shown.substr(0, kReasonWidth - 3) + "...";
    }
    return "FAIL " + shown + ": take the board off";
}

std::string StationCountsText(int programmed, int failed) {
    std::string text =
        std::to_string(programmed) + " programmed, " + std::to_string(failed) + " failed";
    if (programmed + failed > 0) {
        // Integer division rounds down: 2 programmed and 1 failed give 200 / 3 = 66%, and 199 of
        // 200 give 99%, so 100% means no failure.
        text += ", yield " + std::to_string(programmed * 100 / (programmed + failed)) + "%";
    }
    return text;
}

StationView::StationView(const std::vector<std::string>& ports, std::ostream& log,
                         std::ostream& status, std::ostream& errors, bool terminal, bool quiet)
    : lines_(ports, log, status, terminal, false),
      errors_(errors),
      terminal_(terminal),
      quiet_(quiet) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        lines_.Show(i, "waiting for a board");
    }
    lines_.Foot(StationCountsText(0, 0));
}

void StationView::Waiting(std::size_t port) {
    // The last board's chip is cleared before the text changes.
    lines_.Chip(port, "");
    lines_.Show(port, "waiting for a board");
}

void StationView::WaitingForDatabase(std::size_t port) {
    lines_.Chip(port, "");
    lines_.Show(port, "waiting for the database");
}

void StationView::Note(std::size_t port, const std::string& text) {
    if (terminal_) {
        lines_.Log(port, text);
    } else {
        // Holds the lock for the whole line, so that notes from two ports do not mix.
        const std::lock_guard<std::mutex> hold(lock_);
        errors_ << lines_.PortName(port) << ": " << text << std::endl;
    }
}

void StationView::Chip(std::size_t port, const std::string& chip) {
    lines_.Chip(port, chip);
    lines_.Show(port, "working");
}

void StationView::Progress(std::size_t port, int32_t position, int32_t total, ProgressPhase phase) {
    // Elsewhere the phases would bury the boards' lines.
    if (terminal_) {
        lines_.Phase(port, position, total, phase);
    }
}

void StationView::Pass(std::size_t port, const std::string& serial) {
    lines_.Show(port, PassText(serial), kStatusGreen);
}

void StationView::Fail(std::size_t port, const std::string& reason) {
    lines_.Show(port, FailText(reason), kStatusRed);
    if (!quiet_) {
        lines_.Bell();
    }
}

void StationView::Finished(const BoardResult& result, const std::string& serial) {
    std::string counts;
    {
        // The text is made under the same lock as the increment, so it includes this board; the
        // lock is released before lines_ is called.
        const std::lock_guard<std::mutex> hold(lock_);
        (result.Ok ? programmed_ : failed_) += 1;
        counts = CountsText();
    }
    lines_.Print(FinishedLine(result, serial));
    lines_.Foot(counts);
}

void StationView::Close() {
    lines_.Close();
}

int StationView::Programmed() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return programmed_;
}

int StationView::Failed() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

// Takes no lock itself: the caller must hold lock_, and locking it again here would deadlock, as
// std::mutex is not recursive.
std::string StationView::CountsText() const {
    return StationCountsText(programmed_, failed_);
}

}  // namespace ostra::cli
