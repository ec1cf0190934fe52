/*
 * Lists the series of serial numbers in the ledger, shows one number's history, or settles by hand
 * a number in doubt. The three commands fill one shared options object while the command line is
 * parsed, and their callbacks then run against it. Each callback hands its work to a common
 * helper, which picks and opens the ledger, runs the work and turns a ledger error into a message
 * on stderr and a failing exit code. Results go to stdout, and the exit code goes back through the
 * context.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/Commands.h"
#include "cli/DatabaseOption.h"
#include "cli/LedgerOption.h"
#include "cli/TextTable.h"
#include "ledger/DatabaseSetting.h"
#include "ledger/LeasedLedgers.h"
#include "ledger/SerialLedger.h"
#include "platform/HostName.h"
#include "platform/Utf8Path.h"

namespace ostra::cli {

namespace {

// One object serves serials, show and settle alike, so a field set by an option of the parent
// command is also what the subcommand reads.
struct SerialsOptions {
    std::string Ledger;
    std::string Database;  // empty: OSTRA_DATABASE, else the settings file; none: local only
    std::string Counter;   // empty: every series
    bool Json = false;
    uint64_t Number = 0;  // show, settle
    bool SettleVoid = false;
    bool SettleCommitted = false;
    std::string Reason;
};

// Without a counter an empty ledger gives an empty list, which is no error; a named counter that
// matches nothing throws instead, and WithLedger reports it.
std::vector<ledger::SeriesSummary> SummariesOf(ledger::SerialLedger& ledger,
                                               const std::string& counter) {
    std::vector<ledger::SeriesSummary> summaries = ledger.Summaries();
    if (counter.empty()) {
        return summaries;
    }
    std::erase_if(summaries, [&counter](const ledger::SeriesSummary& summary) {
        return summary.Series.Counter != counter;
    });
    // Only a named counter gets this far, so an empty list means that the name matched no series.
    if (summaries.empty()) {
        throw ledger::LedgerError("series " + counter + " is not in the ledger");
    }
    return summaries;
}

// An empty list still prints as valid JSON, [], while the text output says so in a sentence.
void PrintSummaries(const std::vector<ledger::SeriesSummary>& summaries, bool json) {
    if (json) {
        // The ordered kind of JSON keeps the keys in the order they are added here; the plain one
        // would sort them by name.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ledger::SeriesSummary& s : summaries) {
            // The library makes an object of a braced list when each element is a pair that starts
            // with a string, as all of these do.
            list.push_back({{"counter", s.Series.Counter},
                            {"store", s.Series.Store},
                            {"first", s.Series.First},
                            {"last", s.Series.Last},
                            {"next", s.Next},
                            {"issued", s.Issued},
                            {"reserved", s.Reserved},
                            {"written", s.Written},
                            {"committed", s.Committed},
                            {"in_doubt", s.InDoubt},
                            {"void", s.Void},
                            {"found", s.Found}});
            if (s.Series.Store == "database") {
                nlohmann::ordered_json stations = nlohmann::ordered_json::array();
                for (const ledger::StationLease& lease : s.Stations) {
                    // The inner lease pair starts with a number, not a string, so it stays an
                    // array: a lease from 100 to 199 prints as [100,199].
                    stations.push_back({{"station", lease.Station},
                                        {"lease", {lease.First, lease.Last}},
                                        {"next", lease.Next}});
                }
                // This extends the object pushed above, so it must come after that push; a series
                // in any other store has neither key.
                list.back()["leased"] = s.Leased;
                list.back()["stations"] = stations;
            }
        }
        std::cout << list.dump() << '\n';
        return;
    }
    if (summaries.empty()) {
        std::cout << "The ledger holds no series yet.\n";
        return;
    }
    // Issued is the sum of the states from LEASED to VOID; FOUND numbers were never issued.
    std::vector<std::vector<std::string>> rows = {{"SERIES", "STORE", "FIRST", "LAST", "NEXT",
                                                   "ISSUED", "LEASED", "RESERVED", "WRITTEN",
                                                   "COMMITTED", "IN_DOUBT", "VOID", "FOUND"}};
    for (const ledger::SeriesSummary& s : summaries) {
        // Last is itself a number of the series: with Last 500, a Next of 500 still prints as 500,
        // and a Next of 501 prints as used up.
        rows.push_back({s.Series.Counter, s.Series.Store, std::to_string(s.Series.First),
                        std::to_string(s.Series.Last),
                        s.Next > s.Series.Last ? "used up" : std::to_string(s.Next),
                        std::to_string(s.Issued), std::to_string(s.Leased),
                        std::to_string(s.Reserved), std::to_string(s.Written),
                        std::to_string(s.Committed), std::to_string(s.InDoubt),
                        std::to_string(s.Void), std::to_string(s.Found)});
    }
    std::cout << TableText(rows, 2);
}

// An in-doubt entry with the reason "run died" reads "written; run died" or "not written; run
// died", and without a reason just the first part. Other events show their reason, or "-" when
// there is none.
std::string NoteOf(const ledger::LedgerEntry& entry) {
    std::string note = entry.Reason;
    if (entry.Event == ledger::SerialEvent::kInDoubt) {
        const std::string written = entry.Written ? "written" : "not written";
        note = note.empty() ? written : written + "; " + note;
    }
    return note.empty() ? "-" : note;
}

// The counter may be empty here, unlike in settling, so each row names its series. A number
// without history is a failure, told on stderr.
int ShowNumber(ledger::SerialLedger& ledger, const SerialsOptions& options) {
    const std::vector<ledger::LedgerEntry> history =
        ledger.History(options.Counter, options.Number);
    if (history.empty()) {
        std::cerr << "serial " << options.Number << " is not in the ledger"
                  << (options.Counter.empty() ? "" : " under series " + options.Counter) << '\n';
        return kExitFailure;
    }
    std::vector<std::vector<std::string>> rows = {
        {"TIME", "SERIES", "EVENT", "RUN", "PORT", "MACHINE", "NOTE"}};
    for (const ledger::LedgerEntry& e : history) {
        rows.push_back({e.Time, e.Counter, ledger::EventName(e.Event),
                        e.RunId.empty() ? "-" : e.RunId, e.Port.empty() ? "-" : e.Port, e.Machine,
                        NoteOf(e)});
    }
    std::cout << TableText(rows);
    return kExitOk;
}

// The series a number to settle belongs to: the one named, or the ledger's only one.
std::string SeriesToSettle(ledger::SerialLedger& ledger, const std::string& counter) {
    if (!counter.empty()) {
        return counter;
    }
    const std::vector<ledger::SeriesSummary> summaries = ledger.Summaries();
    // A single series leaves no choice; with several, the number alone does not say which is
    // meant, so the user must name one before anything is changed.
    if (summaries.size() == 1) {
        return summaries.front().Series.Counter;
    }
    throw ledger::LedgerError(summaries.empty()
                                  ? "the ledger holds no series yet"
                                  : "the ledger keeps several series: name one with --counter");
}

// Success is printed only after Settle has returned; if it throws a ledger error, that line is
// skipped and WithLedger prints the error instead.
int SettleNumber(ledger::SerialLedger& ledger, const SerialsOptions& options) {
    const std::string counter = SeriesToSettle(ledger, options.Counter);
    // SettleVoid being false is taken as committed, which holds only because the callback has
    // already insisted on one of the two flags.
    const ledger::Settlement as =
        options.SettleVoid ? ledger::Settlement::kVoid : ledger::Settlement::kCommitted;
    ledger.Settle(counter, options.Number, as, options.Reason);
    std::cout << "serial " << options.Number << " of series " << counter << " settled as "
              << (options.SettleVoid ? "void" : "committed") << '\n';
    return kExitOk;
}

// Opens the ledger and does one thing with it; the ledger's refusals are the user's to read.
template <typename Action>
int WithLedger(const LedgerOpener& open, const SerialsOptions& options, Action action) {
    // The search for the setting and the opening are inside the try too, so their ledger errors
    // are reported like those of the action. Exceptions of other types pass through to the caller.
    try {
        // With a database setting, the database's series answer from there.
        const std::optional<ledger::DatabaseSetting> setting =
            ledger::FindDatabaseSetting(options.Database, ledger::DefaultSettingsFile());
        // The given opener is used only when no database setting is found.
        std::unique_ptr<ledger::SerialLedger> ledger =
            setting ? ledger::OpenStationLedger(LedgerFile(options.Ledger), setting->Uri,
                                                ThisHostName(), true)
                    : open(LedgerFile(options.Ledger));
        // The ledger is closed when this block ends, so the action must not keep the reference.
        return action(*ledger);
    } catch (const ledger::LedgerError& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
}

// CLI11 writes into these fields during parsing, after this function has returned, so the options
// must outlive the command.
void AddCommonOptions(CLI::App* command, SerialsOptions& options) {
    AddLedgerOption(command, options.Ledger);
    AddDatabaseOption(command, options.Database);
    command->add_option("--counter", options.Counter, "Only the series of this Serial_Counter")
        ->type_name("NAME");
}

}  // namespace

void AddSerialsCommand(CLI::App& app, CliContext& context) {
    // The callbacks share ownership of the options, which keeps the fields alive until parsing and
    // the callbacks are done.
    auto options = std::make_shared<SerialsOptions>();
    CLI::App* serials = app.add_subcommand(
        "serials", "List the series of serial numbers the ledger keeps, with their accounts");
    AddCommonOptions(serials, *options);
    serials->add_flag(
        "--json", options->Json,
        "Print the series as one JSON list of {counter, store, first, last, next, "
        "issued, reserved, written, committed, in_doubt, void, found}, and for a series in "
        "the shared database leased and stations: [{station, lease, next}]");

    CLI::App* show = serials->add_subcommand("show", "Show a serial number's history");
    show->add_option("N", options->Number, "The serial number")->type_name("")->required();
    AddCommonOptions(show, *options);

    CLI::App* settle = serials->add_subcommand(
        "settle", "Settle by hand a serial number in doubt (its run died or failed)");
    settle->add_option("N", options->Number, "The serial number")->type_name("")->required();
    CLI::Option* asVoid =
        settle->add_flag("--void", options->SettleVoid, "The number is on no board");
    CLI::Option* asCommitted = settle->add_flag("--committed", options->SettleCommitted,
                                                "The number is on a board that is in use");
    // Giving both flags is refused by the parser; giving neither is left to the callback below.
    asVoid->excludes(asCommitted);
    settle->add_option("--reason", options->Reason, "Why, for the ledger's history")->required();
    AddCommonOptions(settle, *options);

    show->callback([&context, options]() {
        context.ExitCode =
            WithLedger(context.Keeping.OpenLedger, *options,
                       [&](ledger::SerialLedger& ledger) { return ShowNumber(ledger, *options); });
    });
    settle->callback([&context, options, asVoid, asCommitted]() {
        // Checked before the ledger is opened, so a wrong call is answered as a usage error and
        // touches nothing.
        if (asVoid->count() == 0 && asCommitted->count() == 0) {
            std::cerr << "settle: give --void or --committed\n";
            context.ExitCode = kExitUsage;
            return;
        }
        context.ExitCode = WithLedger(
            context.Keeping.OpenLedger, *options,
            [&](ledger::SerialLedger& ledger) { return SettleNumber(ledger, *options); });
    });
    serials->callback([&context, options, serials]() {
        // CLI11 runs the parent's callback as well when a subcommand was given; without this check
        // the list would be printed after the subcommand's own output.
        if (!serials->get_subcommands().empty()) {
            return;  // show or settle did it
        }
        context.ExitCode =
            WithLedger(context.Keeping.OpenLedger, *options, [&](ledger::SerialLedger& ledger) {
                // The summaries are complete before printing starts, so an unknown counter leaves
                // stdout empty.
                PrintSummaries(SummariesOf(ledger, options->Counter), options->Json);
                return kExitOk;
            });
    });
}

}  // namespace ostra::cli
