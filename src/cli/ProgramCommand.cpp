#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <variant>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogReader.h"
#include "cli/CatalogLocation.h"
#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/JsonEvents.h"
#include "cli/ProgramSetup.h"
#include "cli/TerminalProgress.h"
#include "platform/Interrupt.h"
#include "platform/Utf8Path.h"
#include "programmer/TracingSerialPort.h"
#include "programming/EepromBackup.h"
#include "programming/ErrorText.h"
#include "programming/ItemRun.h"
#include "programming/Queries.h"
#include "programming/RecordedRun.h"
#include "programming/RunChecks.h"
#include "programming/UnrestoredBackup.h"

namespace ostra::cli {

namespace {

std::string UnrestoredHint(const RunParameters& parameters, const UnrestoredBackup& backup) {
    return "The board's EEPROM reads blank. If this is the board whose update on " +
           backup.Record.Port + " stopped at " + StoppedAtLocalText(backup) +
           ", its EEPROM is kept in " + Utf8FromPath(backup.Backup) +
           "; to put it back, update it again with: " +
           CommandWithBackup(parameters, backup.Backup);
}

// Where the run's output goes. A write to stdout that fails (a pipe whose reader has gone, a
// full disk) asks the run to stop, as Ctrl-C does; what is left to say, above all where the
// EEPROM is kept, then goes to stderr.
class RunOutput {
  public:
    // After each write to stdout.
    void Check() {
        if (!lost_ && !std::cout) {
            lost_ = true;
            std::cerr << "cannot write to stdout: stopping the run\n";
        }
    }
    bool Lost() const { return lost_; }
    bool StopAsked() const { return lost_ || InterruptRequested(); }

  private:
    bool lost_ = false;
};

// The run's log on stdout, exactly as the programming dialog shows it; the status line on the
// terminal; Ctrl-C as the Abort button.
class TerminalRunObserver : public RunObserver {
  public:
    TerminalRunObserver(const RunParameters& parameters, bool quiet, bool verbose)
        : parameters_(parameters),
          port_(parameters.PortName),
          quiet_(quiet),
          verbose_(verbose),
          progress_(quiet) {}

    void ClearLog() override {}
    void LogLine(const std::string& line) override {
        progress_.Finish();
        if (quiet_) {
            return;
        }
        if (!output_.Lost()) {
            std::cout << line << std::endl;
            output_.Check();
        }
        if (output_.Lost()) {
            std::cerr << line << '\n';
        }
    }
    void ChipIdentified(const std::string&) override {}
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override {
        progress_.Show(position, total, phase);
        return output_.StopAsked();
    }
    bool StopWaiting() override { return output_.StopAsked(); }
    void LineWaiting(unsigned silentMs) override { progress_.ShowWait(silentMs); }
    void BackupSaved(const std::filesystem::path& path) override {
        SetInterruptFarewell("eeprom backup kept in " + Utf8FromPath(path) + "\n" +
                             ErasedBoardAdvice(parameters_, path, false) + "\n");
    }
    bool UseUnrestoredBackup(const UnrestoredBackup& backup) override {
        progress_.Finish();
        if (!quiet_) {
            std::cerr << UnrestoredHint(parameters_, backup) << std::endl;
        }
        return false;
    }
    void Finished(const RunResult& result) override {
        progress_.Finish();
        switch (result.Outcome) {
            case RunOutcome::kSucceeded:
                break;
            case RunOutcome::kProgError:
                // The log on stdout already holds the message, unless it is kept quiet.
                if (quiet_ || verbose_) {
                    ReportLinkError({result.Code, result.SystemError}, port_, verbose_);
                } else {
                    ReportAccessHint({result.Code, result.SystemError}, port_);
                }
                break;
            case RunOutcome::kOtherFailure:
                std::cerr << result.Message << '\n';
                break;
        }
    }

  private:
    const RunParameters& parameters_;
    std::string port_;
    bool quiet_;
    bool verbose_;
    TerminalProgress progress_;
    RunOutput output_;
};

// The run as JSON Lines events; the end event carries the run's record.
class JsonRunObserver : public RunObserver {
  public:
    JsonRunObserver(JsonEvents& events, const RecordedRun& run, const RunParameters& parameters)
        : events_(events), run_(run), parameters_(parameters) {
        SetFarewell("");
    }

    void ClearLog() override {}
    void LogLine(const std::string& line) override {
        if (!output_.Lost()) {
            events_.Log(line);
            output_.Check();
        }
        if (output_.Lost()) {
            std::cerr << line << '\n';
        }
    }
    void ChipIdentified(const std::string& name) override {
        events_.Chip(name);
        output_.Check();
    }
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override {
        events_.Progress(position, total, phase);
        output_.Check();
        return output_.StopAsked();
    }
    bool StopWaiting() override { return output_.StopAsked(); }
    void BackupSaved(const std::filesystem::path& path) override {
        SetFarewell(Utf8FromPath(path));
    }
    bool UseUnrestoredBackup(const UnrestoredBackup& backup) override {
        events_.Event(
            "unrestored_backup",
            {{"eeprom_backup", Utf8FromPath(backup.Backup)},
             {"port", backup.Record.Port},
             {"stopped_at", backup.StoppedAt ? IsoUtcText(*backup.StoppedAt) : backup.Record.Start},
             {"command", CommandWithBackup(parameters_, backup.Backup)},
             {"text", UnrestoredHint(parameters_, backup)}});
        return false;
    }
    void Finished(const RunResult& result) override { EndJsonRun(events_, run_.Record(), result); }

  private:
    // A second Ctrl-C ends the tool at once: the stream still ends, naming the backup.
    static void SetFarewell(const std::string& backup) {
        SetInterruptFarewell(JsonEvents::EndLine(JsonEnd::LinkError({kAborted, 0}), 128 + SIGINT,
                                                 {{"eeprom_backup", backup}}));
    }

    JsonEvents& events_;
    const RecordedRun& run_;
    const RunParameters& parameters_;
    RunOutput output_;
};

int Program(PortOpener& systemPorts, const ProgramOptions& options) {
    std::unique_ptr<TracingPortOpener> tracing;
    if (!options.Trace.empty()) {
        tracing = std::make_unique<TracingPortOpener>(systemPorts, options.Trace);
    }
    PortOpener& ports = tracing ? static_cast<PortOpener&>(*tracing) : systemPorts;
    JsonEvents events(std::cout);
    if (!options.EepromFrom.empty()) {
        // Refused before any port opens, the catalog item's chip query included.
        LoadEepromBackup(options.EepromFrom);
    }

    const std::string& port = options.Ports.front();
    PreparedRun prepared = PrepareFirmware(options, port);
    if (options.Item) {
        auto item = PrepareItem(ports, options, port, !options.Json,
                                catalog::LocaleText::FromEnvironment());
        if (const auto* refusal = std::get_if<ItemRefusal>(&item)) {
            if (options.Json) {
                events.End(refusal->LinkError ? JsonEnd::LinkError(*refusal->LinkError)
                                              : JsonEnd::Failure(refusal->Message),
                           kExitFailure);
            } else if (refusal->LinkError) {
                ReportLinkError(*refusal->LinkError, port, options.Verbose);
            } else {
                std::cerr << refusal->Message << '\n';
            }
            return kExitFailure;
        }
        prepared = std::get<PreparedRun>(item);
    }
    prepared.Parameters.VerifyFuses = options.VerifyFuses;
    prepared.Parameters.EepromFrom = options.EepromFrom;
    prepared.Parameters.OfferUnrestoredBackup = !options.NoEepromHint;
    InstallInterruptHandler();
    RecordedRun run(ports, DefaultEepromBackupFolder(), DefaultRunRecordFile());
    std::unique_ptr<RunObserver> observer;
    if (options.Json) {
        observer = std::make_unique<JsonRunObserver>(events, run, prepared.Parameters);
    } else {
        observer = std::make_unique<TerminalRunObserver>(prepared.Parameters, options.Quiet,
                                                         options.Verbose);
    }
    RunResult result = run.Execute(prepared.Parameters, prepared.Origin, *observer);
    return result.Outcome == RunOutcome::kSucceeded ? kExitOk : kExitFailure;
}

}  // namespace

namespace {

std::optional<ItemRefusal> ItemProblem(const ProgramOptions& options, std::string& catalogPath) {
    std::string missing;
    catalogPath = ExistingCatalogPath(options.Catalog, missing);
    if (catalogPath.empty()) {
        return ItemRefusal{std::nullopt, missing};
    }
    catalog::CatalogReader reader(catalogPath);
    const int item = *options.Item;
    if (item < 1 || item > catalog::kMaxItems ||
        !reader.Present(catalog::ItemSection(item), "NAME")) {
        return ItemRefusal{std::nullopt, "no item " + std::to_string(item)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ItemRefusal> ItemRefusalBeforePorts(const ProgramOptions& options) {
    std::string catalogPath;
    return ItemProblem(options, catalogPath);
}

std::variant<PreparedRun, ItemRefusal> PrepareItemForChip(const ProgramOptions& options,
                                                          const std::string& port,
                                                          const std::string& chip,
                                                          const catalog::LocaleText& locale) {
    std::string catalogPath;
    if (auto problem = ItemProblem(options, catalogPath)) {
        return *problem;
    }
    catalog::CatalogReader reader(catalogPath);
    const int item = *options.Item;
    ItemRun run = PrepareItemRun(reader, catalog::FolderOf(catalogPath), item, chip, port,
                                 "ostra-cli", locale);
    if (run.Variant == 0) {
        return ItemRefusal{
            std::nullopt,
            chip.empty() ? "" : "This item cannot be programmed using this selection!"};
    }
    return PreparedRun{run.Parameters, run.Origin};
}

std::variant<PreparedRun, ItemRefusal> PrepareItem(PortOpener& ports, const ProgramOptions& options,
                                                   const std::string& port, bool reportQueryError,
                                                   const catalog::LocaleText& locale) {
    std::string catalogPath;
    if (auto problem = ItemProblem(options, catalogPath)) {
        // Refused before the port opens.
        return *problem;
    }
    QueryResult chip = QueryChipType(ports, port);
    auto prepared = PrepareItemForChip(options, port, chip.Text, locale);
    if (auto* refusal = std::get_if<ItemRefusal>(&prepared)) {
        // After a failed query the link error is the reason; nothing more is said.
        refusal->LinkError = chip.Error;
        return prepared;
    }
    if (!chip.Succeeded() && reportQueryError) {
        ReportLinkError(*chip.Error, port, options.Verbose);
    }
    return prepared;
}

void EndJsonRun(JsonEvents& events, const RunRecord& record, const RunResult& result) {
    JsonFields fields = {{"chip", record.Chip},
                         {"firmware", record.Firmware},
                         {"eeprom_backup", record.EepromBackup},
                         {"eeprom_from_backup", record.EepromFromBackup},
                         {"erased", record.Erased}};
    switch (result.Outcome) {
        case RunOutcome::kSucceeded:
            events.End(JsonEnd::Success(), kExitOk, fields);
            break;
        case RunOutcome::kProgError:
            events.End(JsonEnd::LinkError({result.Code, result.SystemError}), kExitFailure, fields);
            break;
        case RunOutcome::kOtherFailure:
            events.End(JsonEnd::Failure(result.Message), kExitFailure, fields);
            break;
    }
}

PreparedRun PrepareFirmware(const ProgramOptions& options, const std::string& port) {
    PreparedRun prepared{
        {port, options.Firmware, options.FuseLo, options.FuseHi, options.FuseEx, options.Speed},
        {"ostra-cli", std::nullopt, "", ""}};
    prepared.Parameters.VerifyFuses = options.VerifyFuses;
    prepared.Parameters.EepromFrom = options.EepromFrom;
    return prepared;
}

void AddProgramCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ProgramOptions>();
    CLI::App* program = app.add_subcommand(
        "program", "Update a device: fuses, timing value, EEPROM kept, flash written and verified");
    AddPortsOption(program, options->Ports);
    auto* firmware = program->add_option("--firmware,-f", options->Firmware,
                                         "Firmware file (Intel HEX, or binary for *.bin)");
    auto* item = program->add_option("--item,-i", options->Item,
                                     "Catalog item to program, with the variant of the chip");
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
    for (const RunText& text :
         {RunText{"--fuse-lo", &options->FuseLo,
                  [](const std::string& t) { return FuseTextProblem("Lo fuse", t); }},
          RunText{"--fuse-hi", &options->FuseHi,
                  [](const std::string& t) { return FuseTextProblem("Hi fuse", t); }},
          RunText{"--fuse-ex", &options->FuseEx,
                  [](const std::string& t) { return FuseTextProblem("Ex fuse", t); }},
          RunText{"--speed", &options->Speed, &SpeedTextProblem}}) {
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
    program->add_flag("--no-eeprom-hint", options->NoEepromHint,
                      "Do not point out the backup of an update that stopped on this port when "
                      "the EEPROM reads blank");
    program->callback([&context, options]() {
        if (options->Firmware.empty() && !options->Item) {
            std::cerr << "program: give --firmware FILE or --item N\n";
            context.ExitCode = kExitUsage;
            return;
        }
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
