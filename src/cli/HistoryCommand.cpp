#include <algorithm>
#include <fstream>
#include <iostream>
#include <vector>

#include "cli/Commands.h"
#include "programming/RunRecord.h"

namespace ostra::cli {

namespace {

struct HistoryOptions {
    std::size_t Last = 0;  // 0: all
    bool Json = false;
};

// The records of the run log, oldest first, and how many lines were no record.
struct History {
    std::vector<std::pair<RunRecord, std::string>> Records;  // with the line as stored
    std::size_t Skipped = 0;
};

History ReadHistory(const std::filesystem::path& file) {
    History history;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            continue;
        }
        if (auto record = ParseRunRecord(line)) {
            history.Records.emplace_back(std::move(*record), line);
        } else {
            ++history.Skipped;
        }
    }
    return history;
}

std::string OutcomeText(const RunRecord& record) {
    if (record.Outcome == "ok") {
        return "ok";
    }
    if (record.Code) {
        return "error " + std::to_string(*record.Code) + ": " + record.Message;
    }
    return "failed: " + record.Message;
}

std::string DurationText(int64_t milliseconds) {
    const int64_t tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Columns padded to their widest cell; the last one is left as it is.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                line += std::string(widths[c] - row[c].size() + 2, ' ');
            }
        }
        std::cout << line << '\n';
    }
}

int ShowHistory(const HistoryOptions& options) {
    const std::filesystem::path file = DefaultRunRecordFile();
    History history = ReadHistory(file);
    if (history.Skipped > 0) {
        std::cerr << history.Skipped << " line(s) of " << file.string()
                  << " are not run records and were left out\n";
    }
    auto first = history.Records.begin();
    if (options.Last > 0 && history.Records.size() > options.Last) {
        first = history.Records.end() - static_cast<std::ptrdiff_t>(options.Last);
    }
    if (options.Json) {
        for (auto it = first; it != history.Records.end(); ++it) {
            std::cout << it->second << '\n';
        }
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows = {
        {"TIME", "PORT", "CHIP", "ITEM", "VERSION", "OUTCOME", "DURATION"}};
    for (auto it = first; it != history.Records.end(); ++it) {
        const RunRecord& r = it->first;
        rows.push_back({r.Start, r.Port, r.Chip.empty() ? "-" : r.Chip,
                        r.Item ? std::to_string(*r.Item) + " " + r.ItemName : "-",
                        r.Version.empty() ? "-" : r.Version, OutcomeText(r),
                        DurationText(r.DurationMs)});
    }
    PrintTable(rows);
    return kExitOk;
}

}  // namespace

void AddHistoryCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* history =
        app.add_subcommand("history", "List the recorded programming runs, newest last (from " +
                                          DefaultRunRecordFileText() + ")");
    history->add_option("--last", options->Last, "Only the last N runs")
        ->check(CLI::PositiveNumber);
    history->add_flag("--json", options->Json, "Print the records as stored, one JSON per line");
    history->callback([&context, options]() { context.ExitCode = ShowHistory(*options); });
}

}  // namespace ostra::cli
