/*
 * Answers three questions about recorded programming runs: the yield, the history of one serial
 * number, and the runs that wrote one firmware image. AddReportCommand registers a subcommand for
 * each, and its callback goes through Answer, which turns exceptions into a message and an exit
 * code. Each report builds a ReportSource, which settles once between the shared database and the
 * local run log, then puts its question through Ask. The records are printed to stdout as a table,
 * JSON or CSV, while errors and notes on skipped records go to stderr and leave piped output
 * parseable.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/CsvText.h"
#include "cli/DatabaseOption.h"
#include "cli/LedgerOption.h"
#include "cli/TextTable.h"
#include "ledger/DatabaseUri.h"
#include "ledger/SerialLedger.h"
#include "platform/FileDigest.h"
#include "platform/LocalTime.h"
#include "platform/Utf8Path.h"
#include "programming/CheckedFirmware.h"
#include "programming/DatabaseReportRuns.h"
#include "programming/ReportRuns.h"
#include "programming/RunReports.h"

namespace ostra::cli {

namespace {

using Json = nlohmann::ordered_json;

// One object serves all three subcommands; a field that the chosen one does not offer keeps its
// default, and empty text means the option was not given.
struct ReportOptions {
    std::string Since;
    std::string By;
    std::string Serial;
    std::string Image;
    std::string Ledger;
    std::string Database;
    bool Json = false;
    bool Csv = false;
};

// "2026-12-01" as the first moment of that day here; nothing for any other text.
std::optional<std::time_t> SinceDay(const std::string& text) {
    // In the shape, 'd' stands for a digit and any other character for itself.
    static constexpr std::string_view kShape = "dddd-dd-dd";
    // The equal length also keeps text[i] within bounds in the loop below.
    if (text.size() != kShape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    // The result of from_chars can be ignored: the loop has proved these places to be digits, and
    // four at most cannot overflow an int. "2026-12-01" gives 2026, 12 and 1.
    auto number = [&text](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    // Only the shape has been checked, so "2026-13-45" gets this far and LocalDayStart decides
    // what becomes of it.
    return LocalDayStart(number(0, 4), number(5, 2), number(8, 2));
}

// CLI11 takes an empty string from a validator as acceptance and any other text as the error to
// show.
std::string SinceProblem(const std::string& text) {
    return SinceDay(text) ? "" : "give the day as YYYY-MM-DD, e.g. 2026-12-01 (not " + text + ")";
}

// No --by gives one group for all runs. A new grouping needs a branch here, a word in the option's
// IsMember list and a column title in PrintYield.
YieldGrouping GroupingOf(const std::string& by) {
    if (by == "day") {
        return YieldGrouping::kDay;
    }
    if (by == "station") {
        return YieldGrouping::kStation;
    }
    if (by == "item") {
        return YieldGrouping::kItem;
    }
    return YieldGrouping::kAll;
}

// One decimal place: 0.9567 becomes "95.7 %".
std::string PercentText(double fraction) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", fraction * 100.0);
    return text;
}

Json YieldValue(const YieldRow& row) {
    return row.Boards == 0 ? Json() : Json(std::round(row.Yield() * 10000.0) / 10000.0);
}

// JSON and CSV carry every row, even one without boards; the table leaves such rows out and
// accounts for their unnumbered runs in a closing line.
void PrintYield(const YieldReport& report, const ReportOptions& options) {
    const char* unitBoards = "boards";
    const char* unitRuns = "runs";
    if (options.Json) {
        Json list = Json::array();
        for (const YieldRow& row : report.Rows) {
            // The ordered JSON type keeps the keys in the order written here.
            list.push_back({{"group", row.Group},
                            {"unit", row.CountsRuns ? unitRuns : unitBoards},
                            {"boards", row.Boards},
                            {"programmed", row.Programmed},
                            {"failed", row.Failed},
                            {"yield", YieldValue(row)},
                            {"unnumbered_runs", row.Unnumbered}});
        }
        std::cout << list.dump() << '\n';
        return;
    }
    if (options.Csv) {
        std::vector<std::vector<std::string>> rows = {
            {"group", "unit", "boards", "programmed", "failed", "yield", "unnumbered_runs"}};
        for (const YieldRow& row : report.Rows) {
            // The yield goes through dump(), so a row without boards has the word null in that
            // column.
            rows.push_back({row.Group, row.CountsRuns ? unitRuns : unitBoards,
                            std::to_string(row.Boards), std::to_string(row.Programmed),
                            std::to_string(row.Failed), YieldValue(row).dump(),
                            std::to_string(row.Unnumbered)});
        }
        std::cout << CsvText(rows);
        return;
    }
    // Only the table says this in words; with no rows, JSON prints an empty list and CSV its
    // header alone.
    if (report.Rows.empty()) {
        std::cout << "No programming runs are recorded"
                  << (options.Since.empty() ? "" : " since " + options.Since) << ".\n";
        return;
    }
    std::vector<std::vector<std::string>> rows = {{options.By.empty()        ? "GROUP"
                                                   : options.By == "day"     ? "DAY"
                                                   : options.By == "station" ? "STATION"
                                                                             : "ITEM",
                                                   "UNIT", "COUNT", "PROGRAMMED", "FAILED",
                                                   "YIELD"}};
    uint64_t unnumbered = 0;
    for (const YieldRow& row : report.Rows) {
        // Added before the row may be skipped, so a group whose runs all stopped before a number
        // was known still counts in the closing line.
        unnumbered += row.Unnumbered;
        if (row.Boards == 0) {
            continue;
        }
        rows.push_back({row.Group, row.CountsRuns ? unitRuns : unitBoards,
                        std::to_string(row.Boards), std::to_string(row.Programmed),
                        std::to_string(row.Failed), PercentText(row.Yield())});
    }
    std::cout << TableText(rows, 2);
    std::cout << "Yield: boards programmed at their first run, of the boards run (runs, for items "
                 "without serial numbers).\n";
    if (unnumbered > 0) {
        std::cout << unnumbered
                  << " run(s) of items with serial numbers stopped before the board's number was "
                     "known and count in no board.\n";
    }
}

// Item 7 named "Lamp" reads "7 Lamp"; without a number the name stands alone, and with neither
// there is a dash.
std::string ReportItemText(const RunRecord& run) {
    if (!run.Item) {
        return run.ItemName.empty() ? "-" : run.ItemName;
    }
    return std::to_string(*run.Item) + (run.ItemName.empty() ? "" : " " + run.ItemName);
}

// A successful run shows its outcome alone, even if it carries a message.
std::string ReportOutcomeText(const RunRecord& run) {
    if (run.Outcome == "ok" || run.Message.empty()) {
        return run.Outcome;
    }
    return run.Outcome + ": " + run.Message;
}

// The one list of fields for both JSON and CSV: a key added here becomes a CSV column too, in the
// same place. A missing code or item is null, but its key stays, which keeps the columns aligned.
Json RunJson(const RunRecord& run) {
    return {{"serial", run.Serial},
            {"series", run.Series},
            {"serial_kept", run.SerialKept},
            {"station", run.Station},
            {"port", run.Port},
            {"start", run.Start},
            {"duration_ms", run.DurationMs},
            {"outcome", run.Outcome},
            {"code", run.Code ? Json(*run.Code) : Json()},
            {"message", run.Message},
            {"item", run.Item ? Json(*run.Item) : Json()},
            {"item_name", run.ItemName},
            {"firmware", run.Firmware},
            {"firmware_sha256", run.FirmwareSha256},
            {"version_text", run.Version},
            {"run_id", run.RunId}};
}

void PrintRuns(const std::vector<RunRecord>& runs, const ReportOptions& options) {
    if (options.Json) {
        Json list = Json::array();
        for (const RunRecord& run : runs) {
            list.push_back(RunJson(run));
        }
        // The replace handler puts a substitute character for bytes that are not valid UTF-8; by
        // default dump would throw and the whole report would be lost. The indent of -1 keeps the
        // list on one line.
        std::cout << list.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    if (options.Csv) {
        std::vector<std::vector<std::string>> rows(1);
        // An empty record is enough for the header, since the keys do not depend on the values.
        const Json names = RunJson(RunRecord{});
        for (auto it = names.begin(); it != names.end(); ++it) {
            rows[0].push_back(it.key());
        }
        for (const RunRecord& run : runs) {
            const Json fields = RunJson(run);
            std::vector<std::string>& row = rows.emplace_back();
            for (const Json& value : fields) {
                // Strings are taken as they are, because dump() would add JSON quotes and escapes.
                // Null becomes an empty cell, unlike in the yield CSV; numbers and booleans use
                // their JSON text.
                row.push_back(value.is_string() ? value.get<std::string>()
                              : value.is_null() ? ""
                                                : value.dump());
            }
        }
        std::cout << CsvText(rows);
        return;
    }
    std::vector<std::vector<std::string>> rows = {
        {"TIME", "STATION", "PORT", "ITEM", "VERSION", "SERIAL", "IMAGE", "OUTCOME"}};
    for (const RunRecord& run : runs) {
        // The table shortens the image's digest to 12 digits to save width; JSON and CSV give it
        // in full.
        rows.push_back({run.Start, run.Station.empty() ? "-" : run.Station, run.Port,
                        ReportItemText(run), run.Version.empty() ? "-" : run.Version,
                        run.Serial.empty() ? "-" : run.Serial + (run.SerialKept ? " kept" : ""),
                        run.FirmwareSha256.empty() ? "-" : run.FirmwareSha256.substr(0, 12),
                        ReportOutcomeText(run)});
    }
    std::cout << TableText(rows);
}

// The machine's ledger, where it exists: a report never creates one. Null otherwise, with the
// reason on stderr when it exists but cannot be opened.
std::unique_ptr<ledger::SerialLedger> ExistingLedger(const CliContext& context,
                                                     const std::string& option) {
    const std::filesystem::path file = LedgerFile(option);
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // ledger.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // Only a ledger the user named is missed aloud; having none at the default place passes in
        // silence.
        if (!option.empty()) {
            std::cerr << "No serial ledger at " << Utf8FromPath(file)
                      << "; the run log alone answers\n";
        }
        return nullptr;
    }
    try {
        return context.Keeping.OpenLedger(file);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "; the run log alone answers\n";
        return nullptr;
    }
}

void NoteSkipped(std::size_t skipped, const std::string& where) {
    if (skipped > 0) {
        std::cerr << skipped << " line(s) of " << where
                  << " are not run records and were left out\n";
    }
}

// The shared database failed a report: the line's figures are its, so none are printed.
class DatabaseReportError : public std::runtime_error {
  public:
    explicit DatabaseReportError(const std::string& reason)
        : std::runtime_error("cannot report from the shared database: " + reason) {}
};

// Where a report reads its runs: every station's in the shared database where this machine
// names one, else this user's run log (with the machine's ledger for report serial).
class ReportSource {
  public:
    // Leaves exactly one of database_ and local_ set, which Ask relies on. A database takes
    // precedence, and the ledger option is then not looked at.
    ReportSource(const CliContext& context, const ReportOptions& options, bool withLedger) {
        if (const std::optional<std::string> uri = FindDatabaseUri(options.Database)) {
            try {
                database_ = std::make_unique<DatabaseReportRuns>(*uri);
            } catch (const ledger::DatabaseError& error) {
                throw DatabaseReportError(error.what());
            }
            return;
        }
        if (withLedger) {
            ledger_ = ExistingLedger(context, options.Ledger);
        }
        // The ledger pointer is null when the report does not want one or none could be opened.
        local_ = std::make_unique<LocalReportRuns>(DefaultRunRecordFile(), ledger_.get());
    }

    // A question to the source; what it skipped is said on stderr.
    template <typename Question>
    std::vector<RunRecord> Ask(Question question) {
        // The cast gives both branches the common base type that the conditional needs.
        ReportRuns& runs = database_ ? static_cast<ReportRuns&>(*database_) : *local_;
        std::vector<RunRecord> answer;
        try {
            answer = question(runs);
        } catch (const ledger::DatabaseError& error) {
            // A database error from the local source is passed on unchanged, since the wording
            // about the shared database would be untrue there.
            if (database_) {
                throw DatabaseReportError(error.what());
            }
            throw;
        }
        if (database_) {
            NoteSkipped(database_->Skipped(), "the shared database's ostra.runs");
        } else {
            NoteSkipped(local_->Skipped(), Utf8FromPath(DefaultRunRecordFile()));
        }
        return answer;
    }

  private:
    // Declared before local_, which is given a bare pointer to it: members are destroyed in
    // reverse order, so the ledger goes last.
    std::unique_ptr<ledger::SerialLedger> ledger_;
    std::unique_ptr<LocalReportRuns> local_;
    std::unique_ptr<DatabaseReportRuns> database_;
};

int ReportYield(const CliContext& context, const ReportOptions& options) {
    ReportSource source(context, options, false);
    // ComputeYield gets all the runs together with the day, not a list already cut at that day: a
    // board counts by its first run, and only its earlier runs show that a later one was not the
    // first.
    const YieldReport report = ComputeYield(
        source.Ask([](ReportRuns& runs) { return runs.Runs(); }),
        {GroupingOf(options.By), options.Since.empty() ? std::nullopt : SinceDay(options.Since)});
    if (report.LeftOut > 0) {
        std::cerr << report.LeftOut << " record(s) with a start that is no time were left out\n";
    }
    PrintYield(report, options);
    return kExitOk;
}

// The only report that brings in the machine's ledger. Finding no run is a failure in the exit
// code, whereas an empty yield report still succeeds.
int ReportSerial(const CliContext& context, const ReportOptions& options) {
    ReportSource source(context, options, true);
    const std::vector<RunRecord> runs =
        source.Ask([&options](ReportRuns& runs) { return runs.RunsOfSerial(options.Serial); });
    if (runs.empty()) {
        std::cerr << "No recorded run has serial number " << options.Serial << '\n';
        return kExitFailure;
    }
    PrintRuns(runs, options);
    return kExitOk;
}

int ReportImage(const CliContext& context, const ReportOptions& options) {
    std::string sha256 = options.Image;
    // Text that already looks like a digest is used as one, without checking for a file of that
    // name.
    if (!IsSha256Text(options.Image)) {
        const std::filesystem::path file = PathFromUtf8(options.Image);
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            std::cerr << options.Image
                      << " is neither a firmware file nor a SHA-256 (64 hexadecimal digits)\n";
            return kExitFailure;
        }
        // The digest is taken before the source is opened, so an unreadable file ends the report
        // without touching the database or the run log.
        const std::optional<FileDigest> digest = DigestFile(file);
        if (!digest) {
            std::cerr << "Cannot read " << options.Image << '\n';
            return kExitFailure;
        }
        sha256 = digest->Sha256;
    }
    ReportSource source(context, options, false);
    const std::vector<RunRecord> runs =
        source.Ask([&sha256](ReportRuns& runs) { return runs.RunsOfImage(sha256); });
    if (runs.empty()) {
        // The file's name follows in brackets only when the digest was worked out from it.
        std::cerr << "No recorded run wrote the image " << sha256
                  << (sha256 == options.Image ? "" : " (" + options.Image + ")") << '\n';
        return kExitFailure;
    }
    PrintRuns(runs, options);
    return kExitOk;
}

// --json and --csv, one at most, and --database on each report.
void AddFormatFlags(CLI::App* command, ReportOptions& options) {
    CLI::Option* json = command->add_flag("--json", options.Json, "Print a JSON list");
    CLI::Option* csv = command->add_flag("--csv", options.Csv, "Print comma-separated values");
    // CLI11 rejects the two flags together while parsing, so the print functions may test them in
    // either order.
    json->excludes(csv);
    AddDatabaseOption(command, options.Database);
}

// Runs a report, saying why it could not be read.
template <typename Report>
void Answer(CliContext& context, Report report) {
    // A callback returns nothing, so the exit code travels in the context. The source is built
    // inside report(), which brings its failures to this catch as well.
    try {
        context.ExitCode = report();
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        context.ExitCode = kExitFailure;
    }
}

}  // namespace

void AddReportCommand(CLI::App& app, CliContext& context) {
    // Parsing happens after this function has returned, and CLI11 writes into these fields by
    // reference. The callbacks' copies of the shared pointer keep them alive; the context is held
    // by reference and must outlive the parse.
    auto options = std::make_shared<ReportOptions>();
    CLI::App* report = app.add_subcommand(
        "report",
        "Answer a quality engineer's questions from every station's runs in the shared "
        "database, or without one from the recorded runs (" +
            DefaultRunRecordFileText() + ") and the serial ledger");
    // Exactly one of the three reports must be named.
    report->require_subcommand(1);

    CLI::App* yield = report->add_subcommand(
        "yield",
        "Boards programmed at their first run, of the boards run (a board is one "
        "serial number; items without serial numbers count runs)");
    // The day is checked during parsing, so a malformed one is refused before any source is
    // opened.
    yield->add_option("--since", options->Since, "Only boards first run on or after this day")
        ->check(CLI::Validator([](std::string& text) { return SinceProblem(text); }, ""))
        ->type_name("YYYY-MM-DD");
    yield->add_option("--by", options->By, "One line per local day, station or item")
        ->check(CLI::IsMember({"day", "station", "item"}));
    AddFormatFlags(yield, *options);
    yield->callback([&context, options]() {
        Answer(context, [&]() { return ReportYield(context, *options); });
    });

    CLI::App* serial = report->add_subcommand(
        "serial", "Every run of the board with this serial number, on every station");
    serial->add_option("number", options->Serial, "The serial number as the runs wrote it")
        ->required();
    // Offered on this subcommand alone, as the other two reports never consult the ledger.
    AddLedgerOption(serial, options->Ledger);
    AddFormatFlags(serial, *options);
    serial->callback([&context, options]() {
        Answer(context, [&]() { return ReportSerial(context, *options); });
    });

    CLI::App* image = report->add_subcommand(
        "image", "Every run that wrote this firmware image, with the boards' serial numbers");
    image->add_option("image", options->Image, "The firmware file, or its SHA-256")
        ->type_name("FILE|SHA256")
        ->required();
    AddFormatFlags(image, *options);
    image->callback([&context, options]() {
        // Capturing by reference is enough for the inner lambda, because Answer calls it before
        // returning.
        Answer(context, [&]() { return ReportImage(context, *options); });
    });
}

}  // namespace ostra::cli
