/*
 * Routes a board command's results to either JSON events or the terminal, a choice fixed once at
 * construction by whether json_ holds a value. Progress flows in through the callbacks that Report
 * hands to a job, and the command then ends with one of the outcome methods, each of which closes
 * the status line before writing anything else.
 */
#include "cli/BoardOutput.h"

#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "platform/Interrupt.h"

namespace ostra::cli {

BoardOutput::BoardOutput(std::string port, bool json, bool verbose, bool quiet)
    : port_(std::move(port)), verbose_(verbose), quiet_(quiet), terminal_(/*quiet=*/json || quiet) {
    if (json) {
        json_.emplace(std::cout);
    }
    InstallInterruptHandler();
}

// The callbacks hold this object's address, so it must stay in place and outlive the job that uses
// the report.
ChipJobReport BoardOutput::Report() {
    ChipJobReport report;
    report.Stop = &InterruptRequested;
    if (json_) {
        report.ChipIdentified = [this](const std::string& chip) { json_->Chip(chip); };
        report.Progress = json_->Hook();
    } else {
        report.Progress = terminal_.Hook();
        report.Waiting = terminal_.WaitWatch();
    }
    return report;
}

// Quiet suppresses the lines only on success: a failing exit code still prints them.
int BoardOutput::Done(int exitCode, const std::vector<std::string>& lines,
                      const JsonFields& fields) {
    terminal_.Finish();
    if (json_) {
        json_->End(exitCode == kExitOk ? JsonEnd::Success()
                                       : JsonEnd::Failure(lines.empty() ? "" : lines.front()),
                   exitCode, fields);
    } else if (!quiet_ || exitCode != kExitOk) {
        for (const std::string& line : lines) {
            std::cout << line << '\n';
        }
    }
    return exitCode;
}

int BoardOutput::LinkError(const EProgError& error) {
    terminal_.Finish();
    if (json_) {
        json_->End(JsonEnd::LinkError(error), kExitFailure);
    } else {
        ReportLinkError(error, port_, verbose_);
    }
    return kExitFailure;
}

int BoardOutput::Failure(int exitCode, const std::string& message) {
    terminal_.Finish();
    if (json_) {
        json_->End(JsonEnd::Failure(message), exitCode);
    } else {
        std::cerr << message << '\n';
    }
    return exitCode;
}

}  // namespace ostra::cli
