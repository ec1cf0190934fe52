/*
 * Programs one or several devices from a firmware file or a catalog item. AddProgramCommand
 * declares the options and has most wrong values refused during the parse; its callback checks
 * what the parser cannot, then calls Program for a single port or ProgramSeveralPorts for more.
 * Program settles everything that can be refused (backup, item, request for the port) before it
 * builds a front end and hands over to ExecuteKeptRun. Exceptions end in the callback, which turns
 * them into a message or a JSON end event and a failure exit code.
 */
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "cli/Commands.h"
#include "cli/DatabaseOption.h"
#include "cli/ErrorReport.h"
#include "cli/JsonEvents.h"
#include "cli/LedgerOption.h"
#include "cli/ProgramOptions.h"
#include "cli/RunFrontEnds.h"
#include "platform/Interrupt.h"
#include "programmer/TracingSerialPort.h"
#include "programming/EepromBackup.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunChecks.h"
#include "programming/RunJournal.h"

namespace ostra::cli {

namespace {

int Program(PortOpener& systemPorts, const ProgramOptions& options) {
    // Declared out here because ports may refer to it until the run is over.
    std::unique_ptr<TracingPortOpener> tracing;
    if (!options.Trace.empty()) {
        tracing = std::make_unique<TracingPortOpener>(systemPorts, options.Trace);
    }
    PortOpener& ports = tracing ? static_cast<PortOpener&>(*tracing) : systemPorts;
    // Built in both modes, but written to only with --json.
    JsonEvents events(std::cout);
    // Reports a refusal in the form the user asked for and returns the exit code, so a caller can
    // return its result directly. With --json the refusal is the stream's end event.
    auto refuse = [&](const ItemRefusal& refusal, const std::string& port) {
        if (options.Json) {
            events.End(refusal.LinkError ? JsonEnd::LinkError(*refusal.LinkError)
                                         : JsonEnd::Failure(refusal.Message),
                       kExitFailure);
        } else if (refusal.LinkError) {
            ReportLinkError(*refusal.LinkError, port, options.Verbose);
        } else {
            std::cerr << refusal.Message << '\n';
        }
        return kExitFailure;
    };
    if (!options.EepromFrom.empty()) {
        // Refused before any port opens, the catalog item's chip query included.
        LoadEepromBackup(options.EepromFrom);
        if (!options.Item) {
            CheckBackupWithoutItem(options.EepromFrom, options.Ledger, options.Keeping.OpenLedger);
        }
    }
    const std::string& port = options.Ports.front();
    // Lives until the function returns, since the preparation gets a pointer to it and the run
    // uses its ledgers.
    std::optional<OpenedItem> item;
    if (options.Item) {
        auto opened = OpenItem(options);
        if (const auto* refusal = std::get_if<ItemRefusal>(&opened)) {
            return refuse(*refusal, port);
        }
        item = std::move(std::get<OpenedItem>(opened));
    }
    // Without --item a null pointer goes in and the request is made from the firmware file. A
    // failed chip query that still led to a variant is told on stderr only without --json.
    auto prepared = PrepareForPort(ports, options, item ? &*item : nullptr, port, !options.Json,
                                   catalog::LocaleText::FromEnvironment());
    if (const auto* refusal = std::get_if<ItemRefusal>(&prepared)) {
        return refuse(*refusal, port);
    }
    // Refers into prepared, which must stay unchanged until the run has ended.
    const RunRequest& request = std::get<RunRequest>(prepared);
    InstallInterruptHandler();
    std::unique_ptr<RunFrontEnd> frontEnd;
    if (options.Json) {
        // The last argument hands text to SetInterruptFarewell, so that a second Ctrl-C can still
        // leave an end event on the stream.
        frontEnd = std::make_unique<JsonFrontEnd>(
            events, request, [] { return false; },
            [](const std::string& text) { SetInterruptFarewell(text); });
    } else {
        frontEnd = std::make_unique<TerminalFrontEnd>(request, options.Quiet, options.Verbose);
    }
    // An item brings the ledgers that OpenItem made; a firmware file has none, so a set is made
    // here. The call below picks whichever exists.
    const std::unique_ptr<RunLedgers> firmwareLedgers = item ? nullptr : MakeRunLedgers(options);
    const RunReport report =
        ExecuteKeptRun(ports, DefaultEepromBackupFolder(), item ? *item->Ledgers : *firmwareLedgers,
                       options.Keeping, DefaultRunRecordFile(), request, *frontEnd);
    return report.Succeeded() ? kExitOk : kExitFailure;
}

}  // namespace

void AddProgramCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ProgramOptions>();
    CLI::App* program = app.add_subcommand(
        "program", "Update a device: fuses, timing value, EEPROM kept, flash written and verified");
    AddPortsOption(program, options->Ports);
    auto* firmware = program->add_option("--firmware,-f", options->Firmware,
                                         "Firmware file (Intel HEX, or binary for *.bin)");
    auto* item = program->add_option("--item,-i", options->Item,
                                     "Catalog item to program, with the variant of the chip");
    // Giving both is a parse error; giving neither is caught in the callback.
    firmware->excludes(item);
    program
        ->add_option("--catalog", options->Catalog,
                     "Catalog file (default: as for the catalog command)")
        ->needs(item);
    // Checked before anything else happens: a wrong fuse can lock a board out.
    struct RunText {
        const char* Option;
        std::string* Target;
        std::function<std::optional<std::string>(const std::string&)> Problem;
    };
    // The four options differ only in name, target and check, so one loop adds them. The targets
    // point into options, which the callback keeps alive.
    for (const RunText& text :
         {RunText{"--fuse-lo", &options->FuseLo,
                  [](const std::string& t) { return FuseTextProblem("Lo fuse", t); }},
          RunText{"--fuse-hi", &options->FuseHi,
                  [](const std::string& t) { return FuseTextProblem("Hi fuse", t); }},
          RunText{"--fuse-ex", &options->FuseEx,
                  [](const std::string& t) { return FuseTextProblem("Ex fuse", t); }},
          RunText{"--speed", &options->Speed, &SpeedTextProblem}}) {
        // The check is copied into the validator, because text is gone after the loop while the
        // parse is still to come. No problem becomes an empty string, which CLI11 takes as valid.
        const CLI::Validator inRange(
            [problem = text.Problem](std::string& value) { return problem(value).value_or(""); },
            "VALUE");
        program
            ->add_option(text.Option, *text.Target,
                         "Value as decimal, or hex after $, x or 0x (a fuse is 0 to 255, the "
                         "timing value 0 to 65535)")
            ->excludes(item)
            ->check(inRange);
    }
    program->add_option("--trace", options->Trace,
                        "Write every byte sent and received to FILE (with several ports, to "
                        "FILE.<port> for each)");
    program->add_flag("--quiet,-q", options->Quiet, "Print errors only");
    program->add_flag("--verbose,-v", options->Verbose,
                      "Also print the system's reason for an error");
    program->add_flag("--verify-fuses", options->VerifyFuses,
                      "Read the written fuses back and stop before the erase when one differs");
    program->add_flag("--json", options->Json, "Print JSON Lines events instead of the log");
    program->add_option("--eeprom-from", options->EepromFrom,
                        "Write this EEPROM backup as the board's EEPROM instead of what it reads "
                        "(for a board an update left erased)");
    // Needs an item because the number series comes from the item's serial layout.
    program
        ->add_flag("--new-serial", options->NewSerial,
                   "Give a board whose serial number bytes are damaged the series' next number "
                   "(one port; never replaces a valid number)")
        ->needs(item);
    AddLedgerOption(program, options->Ledger);
    AddRunDatabaseOptions(program, options->Database, options->Offline);
    program->add_option("--station", options->Station,
                        "This station's name in the run records (default: the host name)");
    program->add_flag("--no-eeprom-hint", options->NoEepromHint,
                      "Do not point out the backup of an update that stopped on this port when "
                      "the EEPROM reads blank");
    program->callback([&context, options]() {
        // Copied when the command runs, not when it is declared, so it takes what the context
        // holds by then.
        options->Keeping = context.Keeping;
        if (options->Firmware.empty() && !options->Item) {
            std::cerr << "program: give --firmware FILE or --item N\n";
            context.ExitCode = kExitUsage;
            return;
        }
        // Several ports are programmed side by side, so a port named twice would have two runs
        // competing for one board.
        if (const auto twice = PortGivenTwice(options->Ports)) {
            std::cerr << "program: port " << *twice << " given twice\n";
            context.ExitCode = kExitUsage;
            return;
        }
        try {
            context.ExitCode = options->Ports.size() > 1
                                   ? ProgramSeveralPorts(context.Ports, *options)
                                   : Program(context.Ports, *options);
        } catch (const std::exception& error) {
            // Program's own events object is gone once the exception gets here, so a new one
            // writes the end event and a reader of the stream still learns how the command ended.
            if (options->Json) {
                JsonEvents(std::cout).End(JsonEnd::Failure(error.what()), kExitFailure);
            } else {
                std::cerr << error.what() << '\n';
            }
            context.ExitCode = kExitFailure;
        }
    });
}

}  // namespace ostra::cli
