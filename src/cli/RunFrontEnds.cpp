/*
 * Shows a programming run while it goes on: as text with a progress line, as a stream of JSON
 * events, or as one status line per port. The run passes each RunEvent to Hear, which picks the
 * handler by the event's type, and puts its questions to Decide. The text and JSON front ends
 * watch stdout through RunOutput, which remembers a loss so that the run can stop and log lines
 * move to stderr. A saved EEPROM backup renews the farewell, the words kept ready for an
 * interrupted run.
 */
#include "cli/RunFrontEnds.h"

#include <csignal>
#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/PortStatusLines.h"
#include "platform/Interrupt.h"
#include "platform/Utf8Path.h"
#include "programming/Overloaded.h"
#include "programming/RunAdvice.h"

namespace ostra::cli {

// To be called after a write to stdout, since the stream shows a failure only then. The flag stays
// set once raised, so the message appears a single time however many writes follow.
void RunOutput::Check() {
    if (!lost_ && !std::cout) {
        lost_ = true;
        std::cerr << "cannot write to stdout: stopping the run\n";
    }
}

// A lost stdout counts like an interrupt, because nobody could follow the run any further.
bool RunOutput::StopAsked() const {
    return lost_ || InterruptRequested();
}

std::string UnrestoredHint(const RunRequest& request, const UnrestoredBackup& backup) {
    return "The board's EEPROM reads blank. If this is the board whose update on " +
           backup.Record.Port + " stopped at " + StoppedAtLocalText(backup) +
           ", its EEPROM is kept in " + Utf8FromPath(backup.Backup) +
           "; to put it back, update it again with: " + CommandWithBackup(request, backup.Backup);
}

// The port goes in front because several runs may leave a farewell on the same terminal.
std::string PortFarewell(const RunRequest& request, const std::filesystem::path& backup) {
    return request.Parameters.PortName + ": " + BackupFarewell(request, backup);
}

TerminalFrontEnd::TerminalFrontEnd(const RunRequest& request, bool quiet, bool verbose)
    : request_(request), quiet_(quiet), verbose_(verbose), progress_(quiet) {}

void TerminalFrontEnd::Hear(const RunEvent& event) {
    // The visitor needs a handler for every kind of event, so a new kind does not compile until
    // each Hear treats it. Events with no place in this output have an empty handler.
    std::visit(
        Overloaded{
            [this](const run_event::LogLine& line) { Log(line.Text); },
            [](const run_event::ChipFound&) {},
            [this](const run_event::Progress& report) {
                progress_.Show(report.Position, report.Total, report.Phase);
            },
            [this](const run_event::LineWaiting& wait) { progress_.ShowWait(wait.SilentMs); },
            [this](const run_event::BackupSaved& saved) {
                // From this moment the chip's EEPROM content has a copy on disk, so an interrupt
                // has to tell the user where it lies.
                SetInterruptFarewell(BackupFarewell(request_, saved.Backup));
            },
            [this](const run_event::Finished& end) { Finished(end.Report); },
        },
        event);
}

void TerminalFrontEnd::Log(const std::string& line) {
    // The progress display is finished before other text is written, so that the two do not share
    // a line.
    progress_.Finish();
    if (quiet_) {
        return;
    }
    if (!output_.Lost()) {
        // std::endl flushes, which lets Check notice a closed pipe at this line and not some lines
        // later.
        std::cout << line << std::endl;
        output_.Check();
    }
    // Tested afresh and not as an else: the line whose own write failed is repeated on stderr, and
    // so are the lines after it.
    if (output_.Lost()) {
        std::cerr << line << '\n';
    }
}

bool TerminalFrontEnd::Decide(const RunQuestion& question) {
    progress_.Finish();
    if (const auto* unrestored = std::get_if<run_question::PutBackUnrestored>(&question)) {
        if (!quiet_) {
            std::cerr << UnrestoredHint(request_, unrestored->Backup) << std::endl;
        }
    }
    // The answer is no in quiet mode too. The old backup is not put back unasked; the hint gives
    // the command with which the user can do it.
    return false;
}

void TerminalFrontEnd::Finished(const RunReport& report) {
    progress_.Finish();
    const std::string& port = request_.Parameters.PortName;
    switch (report.Outcome) {
        case RunOutcome::kSucceeded:
            break;
        case RunOutcome::kProgError:
            // The log on stdout already holds the message, unless it is kept quiet.
            if (quiet_ || verbose_) {
                ReportLinkError({report.Code, report.SystemError}, port, verbose_);
            } else {
                ReportAccessHint({report.Code, report.SystemError}, port);
            }
            break;
        case RunOutcome::kOtherFailure:
            std::cerr << report.Message << '\n';
            break;
    }
}

JsonFrontEnd::JsonFrontEnd(JsonEvents& events, const RunRequest& request, StopCheck stop,
                           FarewellSink farewell, std::string port)
    : events_(events),
      request_(request),
      stop_(std::move(stop)),
      farewell_(std::move(farewell)),
      port_(std::move(port)) {
    // An empty port marks a single run, whose end event is prepared from the start with no backup
    // named. With a port given, a farewell is first set when a backup has been saved.
    if (port_.empty()) {
        // The one run's stream ends however the tool is ended.
        SetFarewell("");
    }
}

void JsonFrontEnd::Hear(const RunEvent& event) {
    std::visit(
        Overloaded{
            [this](const run_event::LogLine& line) {
                if (!output_.Lost()) {
                    events_.Log(line.Text);
                    output_.Check();
                }
                // As on the terminal, the line that met the failure is itself passed on to stderr
                // as plain text.
                if (output_.Lost()) {
                    std::cerr << line.Text << '\n';
                }
            },
            [this](const run_event::ChipFound& chip) {
                events_.Chip(chip.Name);
                output_.Check();
            },
            [this](const run_event::Progress& report) {
                events_.Progress(report.Position, report.Total, report.Phase);
                output_.Check();
            },
            [](const run_event::LineWaiting&) {},
            [this](const run_event::BackupSaved& saved) {
                SetFarewell(Utf8FromPath(saved.Backup));
            },
            [this](const run_event::Finished& end) { EndJsonRun(events_, request_, end.Report); },
        },
        event);
}

bool JsonFrontEnd::Decide(const RunQuestion& question) {
    if (const auto* asked = std::get_if<run_question::PutBackUnrestored>(&question)) {
        const UnrestoredBackup& backup = asked->Backup;
        events_.Event(
            "unrestored_backup",
            {{"eeprom_backup", Utf8FromPath(backup.Backup)},
             {"port", backup.Record.Port},
             {"stopped_at", backup.StoppedAt ? IsoUtcText(*backup.StoppedAt) : backup.Record.Start},
             {"command", CommandWithBackup(request_, backup.Backup)},
             {"text", UnrestoredHint(request_, backup)}});
    }
    return false;
}

// A second Ctrl-C ends the tool at once: the stream still ends, naming the backup.
void JsonFrontEnd::SetFarewell(const std::string& backup) {
    // The whole end line is built now, so that nothing has to be composed when the tool is being
    // ended. It reports kAborted and exit code 128 + SIGINT, the shell's convention for a process
    // ended by that signal: 130 where SIGINT is 2.
    JsonFields fields = JsonFields::object();
    if (!port_.empty()) {
        fields["port"] = port_;
    }
    fields["eeprom_backup"] = backup;
    farewell_(JsonEvents::EndLine(JsonEnd::LinkError({kAborted, 0}), 128 + SIGINT, fields));
}

StatusLinesFrontEnd::StatusLinesFrontEnd(PortStatusLines& lines, std::size_t index,
                                         const RunRequest& request, StopCheck stop,
                                         FarewellSink farewell)
    : lines_(lines),
      index_(index),
      request_(request),
      stop_(std::move(stop)),
      farewell_(std::move(farewell)) {}

void StatusLinesFrontEnd::Hear(const RunEvent& event) {
    std::visit(
        Overloaded{
            [this](const run_event::LogLine& line) { lines_.Log(index_, line.Text); },
            [this](const run_event::ChipFound& chip) { lines_.Chip(index_, chip.Name); },
            [this](const run_event::Progress& report) {
                lines_.Phase(index_, report.Position, report.Total, report.Phase);
            },
            [this](const run_event::LineWaiting& wait) { lines_.Waiting(index_, wait.SilentMs); },
            [this](const run_event::BackupSaved& saved) {
                farewell_(PortFarewell(request_, saved.Backup));
            },
            [](const run_event::Finished&) {},
        },
        event);
}

// The common fields are sent for failed runs as well, since a reader needs the backup's path most
// when the update did not succeed.
void EndJsonRun(JsonEvents& events, const RunRequest& request, const RunReport& report) {
    JsonFields fields = {{"chip", report.Chip},
                         {"firmware", request.Parameters.FlashFile},
                         {"eeprom_backup", Utf8FromPath(report.Eeprom.Backup)},
                         {"eeprom_from_backup", report.Eeprom.FromBackup},
                         {"erased", report.Eeprom.Erased}};
    // Left out for a run without a serial number, so the presence of "serial" tells a reader
    // whether there is one.
    if (!report.Serial.empty()) {
        fields["serial"] = report.Serial;
        fields["serial_kept"] = report.SerialKept;
    }
    switch (report.Outcome) {
        case RunOutcome::kSucceeded:
            events.End(JsonEnd::Success(), kExitOk, fields);
            break;
        // Both failures end with kExitFailure; they differ in that a link error carries its code
        // and system error, while any other failure has only its message.
        case RunOutcome::kProgError:
            events.End(JsonEnd::LinkError({report.Code, report.SystemError}), kExitFailure, fields);
            break;
        case RunOutcome::kOtherFailure:
            events.End(JsonEnd::Failure(report.Message), kExitFailure, fields);
            break;
    }
}

}  // namespace ostra::cli
