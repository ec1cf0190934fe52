#include "cli/BoardOutput.h"

#include <chrono>
#include <iostream>

#include "catalog/JsonString.h"
#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "programming/ErrorText.h"
#include "programming/PhaseStatus.h"

namespace ostra::cli {

namespace {

constexpr int64_t kProgressIntervalMs = 100;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PrintJsonLine(const std::string& object) {
    std::cout << object << std::endl;
}

}  // namespace

BoardOutput::BoardOutput(bool json, bool verbose)
    : json_(json), verbose_(verbose), terminal_(/*quiet=*/json) {
    InstallInterruptHandler();
}

ChipJobReport BoardOutput::Report() {
    ChipJobReport report;
    report.Progress = {&BoardOutput::OnProgress, this};
    if (json_) {
        report.ChipIdentified = [](const std::string& chip) {
            PrintJsonLine("{\"event\":\"chip\",\"name\":" + catalog::JsonQuoted(chip) + "}");
        };
    }
    return report;
}

bool BoardOutput::OnProgress(void* self, int32_t position, int32_t total, ProgressPhase phase) {
    auto& output = *static_cast<BoardOutput*>(self);
    if (!output.json_) {
        output.terminal_.Show(position, total, phase);
        return InterruptRequested();
    }
    const int64_t now = NowMs();
    if (phase != output.lastPhase_ || now - output.lastProgressMs_ >= kProgressIntervalMs) {
        output.lastPhase_ = phase;
        output.lastProgressMs_ = now;
        PrintJsonLine("{\"event\":\"progress\",\"phase\":" + std::to_string(phase) +
                      ",\"position\":" + std::to_string(position) +
                      ",\"total\":" + std::to_string(total) +
                      ",\"percent\":" + std::to_string(ProgressPercent(position, total)) + "}");
    }
    return InterruptRequested();
}

int BoardOutput::Done(int exitCode, const std::vector<std::string>& lines,
                      const std::vector<JsonField>& fields) {
    terminal_.Finish();
    if (json_) {
        End(exitCode == 0, "null", "", fields);
    } else {
        for (const std::string& line : lines) {
            std::cout << line << '\n';
        }
    }
    return exitCode;
}

int BoardOutput::LinkError(const EProgError& error) {
    terminal_.Finish();
    if (json_) {
        End(false, std::to_string(error.Code), ErrorText(error.Code), {});
    } else {
        ReportLinkError(error, verbose_);
    }
    return kExitFailure;
}

int BoardOutput::Failure(int exitCode, const std::string& message) {
    terminal_.Finish();
    if (json_) {
        End(false, "null", message, {});
    } else {
        std::cerr << message << '\n';
    }
    return exitCode;
}

void BoardOutput::End(bool ok, const std::string& code, const std::string& message,
                      const std::vector<JsonField>& fields) {
    std::string object = std::string("{\"event\":\"end\",\"ok\":") + (ok ? "true" : "false") +
                         ",\"code\":" + code + ",\"message\":" + catalog::JsonQuoted(message);
    for (const auto& [name, value] : fields) {
        object += "," + catalog::JsonQuoted(name) + ":" + value;
    }
    PrintJsonLine(object + "}");
}

}  // namespace ostra::cli
