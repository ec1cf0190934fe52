/*
 * Lists recorded programming runs, oldest at the top, as a table or as JSON lines. The command's
 * callback passes the parsed options to ShowHistory, which looks for a database setting: with one,
 * ShowDatabaseHistory reads the shared database, without one the local run log is read backwards.
 * Both collect newest first, print in reverse and share TableRow and PrintTable for the table.
 * Runs go to stdout, errors and counts of skipped records to stderr, so piped JSON stays
 * parseable.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "cli/Commands.h"
#include "cli/DatabaseOption.h"
#include "cli/TextTable.h"
#include "ledger/DatabaseUri.h"
#include "programming/DatabaseReportRuns.h"
#include "programming/RunLogReader.h"
#include "programming/RunRecord.h"
#include "programming/RunReports.h"

namespace ostra::cli {

namespace {

struct HistoryOptions {
    std::size_t Last = 0;  // 0: all
    bool Json = false;
    std::string Serial;    // only the runs of the board with this serial number
    std::string Database;  // --database; empty: OSTRA_DATABASE, else the settings file
};

// Stands in for a value that cannot be right, so that a damaged record still gets its row.
constexpr const char* kOutOfRange = "out of range";
// Longer than any run: a run that seems to have lasted this long has a wrong record.
constexpr int64_t kLongestRunMs = 24LL * 60 * 60 * 1000;
constexpr int kLastLinkErrorCode = 14;

std::string OutcomeText(const RunRecord& record) {
    if (record.Outcome == "ok") {
        return "ok";
    }
    // Code 3 with message M reads "error 3: M"; code 15 reads "error out of range: M". The message
    // is kept either way.
    if (record.Code) {
        const std::string code = *record.Code >= 0 && *record.Code <= kLastLinkErrorCode
                                     ? std::to_string(*record.Code)
                                     : std::string(kOutOfRange);
        return "error " + code + ": " + record.Message;
    }
    return "failed: " + record.Message;
}

std::string DurationText(int64_t milliseconds) {
    // Testing the range first also keeps the rounding below from overflowing on a huge value.
    if (milliseconds < 0 || milliseconds > kLongestRunMs) {
        return kOutOfRange;
    }
    // Rounds to the nearest tenth in whole numbers: 1250 ms gives (1250 + 50) / 100 = 13 tenths,
    // printed as "1.3 s"; 49 ms gives "0.0 s".
    const int64_t tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string ItemText(const RunRecord& record) {
    if (!record.Item) {
        return "-";
    }
    // An item outside 1 to 99 loses its name as well, as the name is only added to a valid number.
    if (*record.Item < 1 || *record.Item > 99) {
        return kOutOfRange;
    }
    return std::to_string(*record.Item) + " " + record.ItemName;
}

// Whether text is a time as records write it, "2026-12-16T05:15:43.120Z", with every part in
// its range.
bool IsRecordTime(const std::string& text) {
    // A "d" stands for a digit, every other character for itself. Comparing the lengths first
    // keeps the loop and the fixed positions below inside the text.
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    // The shape check has proved that these positions hold digits, so the conversion cannot fail
    // and its result is not looked at.
    auto number = [&text](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    const int month = number(5, 2), day = number(8, 2);
    // Seconds may be 60, which is what a leap second shows.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && number(11, 2) < 24 &&
           number(14, 2) < 60 && number(17, 2) < 61;
}

// The order must match the header rows in both history functions, and the serial number must stay
// last, because PrintTable judges and removes the last cell.
std::vector<std::string> TableRow(const RunRecord& r) {
    return {IsRecordTime(r.Start) ? r.Start : kOutOfRange,
            r.Port,
            r.Chip.empty() ? "-" : r.Chip,
            ItemText(r),
            r.Version.empty() ? "-" : r.Version,
            OutcomeText(r),
            DurationText(r.DurationMs),
            r.Serial.empty() ? "-" : r.Serial + (r.SerialKept ? " kept" : " written")};
}

// The serial column only where a run gave a board its number.
void PrintTable(std::vector<std::vector<std::string>> rows) {
    // The first row is the header, whose last cell "SERIAL" would count as a number, so it is
    // skipped; rows must therefore hold at least the header. With no runs at all the column goes
    // too.
    const bool anySerial = std::any_of(rows.begin() + 1, rows.end(),
                                       [](const auto& row) { return row.back() != "-"; });
    if (!anySerial) {
        for (auto& row : rows) {
            row.pop_back();
        }
    }
    std::cout << TableText(rows);
}

// Every station's runs in the shared database, newest last, each row naming its station.
int ShowDatabaseHistory(const std::string& uri, const HistoryOptions& options) {
    std::vector<RunRecord> newestFirst;
    std::size_t skipped = 0;
    // Printing starts only after the whole read has succeeded, so a database error leaves stdout
    // empty.
    try {
        DatabaseReportRuns runs(uri);
        newestFirst = runs.Latest(options.Last, options.Serial);
        skipped = runs.Skipped();
    } catch (const ledger::DatabaseError& error) {
        std::cerr << "cannot read the history from the shared database: " << error.what() << '\n';
        return kExitFailure;
    }
    // Skipped records are reported but do not fail the command.
    if (skipped > 0) {
        std::cerr << skipped
                  << " record(s) of the shared database's ostra.runs are not run records and "
                     "were left out\n";
    }
    if (options.Json) {
        // These records arrive parsed, so each is formatted into a line again; the log file's
        // lines are printed as they were read.
        for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
            std::cout << FormatRunRecord(*it) << '\n';
        }
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows = {
        {"TIME", "STATION", "PORT", "CHIP", "ITEM", "VERSION", "OUTCOME", "DURATION", "SERIAL"}};
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        std::vector<std::string>& row = rows.emplace_back(TableRow(*it));
        // Goes right after the time, under STATION, which leaves the serial number last for
        // PrintTable.
        row.insert(row.begin() + 1, it->Station.empty() ? "-" : it->Station);
    }
    PrintTable(std::move(rows));
    return kExitOk;
}

int ShowHistory(const HistoryOptions& options) {
    std::optional<std::string> uri;
    try {
        // An unreadable settings file ends the command. Falling back to the local log would pass
        // off one user's runs as every station's.
        uri = FindDatabaseUri(options.Database);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
    if (uri) {
        return ShowDatabaseHistory(*uri, options);
    }
    const std::filesystem::path file = DefaultRunRecordFile();
    // Read from the end, only as far back as asked, keeping only what is printed.
    std::vector<std::string> jsonNewestFirst;
    std::vector<std::vector<std::string>> rowsNewestFirst;
    std::size_t skipped = 0;
    try {
        RunLogReader reader(file);
        std::size_t count = 0;
        // Stops after N listed runs or at the start of the log, whichever comes first.
        while (options.Last == 0 || count < options.Last) {
            std::optional<StoredRunRecord> stored = reader.Next();
            if (!stored) {
                break;
            }
            // Filtered before counting: --last 3 with --serial gives that board's latest three
            // runs, however many runs of other boards lie between them.
            if (!options.Serial.empty() && !SameSerial(stored->Record.Serial, options.Serial)) {
                continue;
            }
            ++count;
            if (options.Json) {
                jsonNewestFirst.push_back(std::move(stored->Line));
            } else {
                rowsNewestFirst.push_back(TableRow(stored->Record));
            }
        }
        skipped = reader.Skipped();
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
    if (skipped > 0) {
        std::cerr << skipped << " line(s) of " << file.string()
                  << " are not run records and were left out\n";
    }
    if (options.Json) {
        for (auto it = jsonNewestFirst.rbegin(); it != jsonNewestFirst.rend(); ++it) {
            std::cout << *it << '\n';
        }
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows = {
        {"TIME", "PORT", "CHIP", "ITEM", "VERSION", "OUTCOME", "DURATION", "SERIAL"}};
    // Reverse iterators put the newest run last; the rows are moved, so rowsNewestFirst must not
    // be read after this.
    rows.insert(rows.end(), std::make_move_iterator(rowsNewestFirst.rbegin()),
                std::make_move_iterator(rowsNewestFirst.rend()));
    PrintTable(std::move(rows));
    return kExitOk;
}

// A count of runs: 1 or more. Said plainly, whatever was given.
std::string LastRunsProblem(const std::string& text) {
    std::size_t value = 0;
    // The whole text must be one number: "12x" stops at the x, "-3" does not parse and a value too
    // large for size_t gives an error. Zero is refused because Last uses it for "all".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0) {
        return "give the number of latest runs to list, 1 or more (not " + text + ")";
    }
    // CLI11 takes an empty string as a valid value and any other as the error to show.
    return "";
}

}  // namespace

void AddHistoryCommand(CLI::App& app, CliContext& context) {
    // Parsing happens after this function has returned, so the callback's copy of the pointer
    // keeps alive the fields that the options write to. The context is held by reference and must
    // outlive the parse.
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* history =
        app.add_subcommand("history",
                           "List the recorded programming runs, newest last: every station's "
                           "in the shared database, or without one this user's (" +
                               DefaultRunRecordFileText() + ")");
    history->add_option("--last", options->Last, "Only the last N runs (N is 1 or more)")
        ->check(CLI::Validator([](std::string& text) { return LastRunsProblem(text); }, "N"));
    history->add_flag("--json", options->Json, "Print the records as stored, one JSON per line");
    history->add_option("--serial", options->Serial,
                        "Only the runs of the board with this serial number (as the log wrote it)");
    AddDatabaseOption(history, options->Database);
    history->callback([&context, options]() { context.ExitCode = ShowHistory(*options); });
}

}  // namespace ostra::cli
