#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogReader.h"
#include "catalog/ChipVariant.h"
#include "cli/CatalogLocation.h"
#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/Interrupt.h"
#include "cli/TerminalProgress.h"
#include "programmer/TracingSerialPort.h"
#include "programming/ErrorText.h"
#include "programming/ProgrammingRun.h"
#include "programming/Queries.h"
#include "programming/RunChecks.h"

namespace ostra::cli {

namespace {

struct ProgramOptions {
    std::string Port;
    std::string Firmware;
    std::optional<int> Item;
    std::string Catalog;
    std::string FuseLo, FuseHi, FuseEx, Speed;
    std::string Trace;
    bool Quiet = false;
    bool Verbose = false;
};

// The run's log on stdout, exactly as the programming dialog shows it; the status line on the
// terminal; Ctrl-C as the Abort button.
class TerminalRunObserver : public RunObserver {
  public:
    TerminalRunObserver(bool quiet, bool verbose)
        : quiet_(quiet), verbose_(verbose), progress_(quiet) {}

    void ClearLog() override {}
    void LogLine(const std::string& line) override {
        progress_.Finish();
        if (!quiet_) {
            std::cout << line << std::endl;
        }
    }
    void ChipIdentified(const std::string&) override {}
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override {
        progress_.Show(position, total, phase);
        return InterruptRequested();
    }
    bool StopWaiting() override { return InterruptRequested(); }
    void BackupSaved(const std::filesystem::path& path) override {
        SetInterruptFarewell("eeprom backup kept in " + path.string() + "\n");
    }
    void Finished(const RunResult& result) override {
        progress_.Finish();
        switch (result.Outcome) {
            case RunOutcome::kSucceeded:
                break;
            case RunOutcome::kProgError:
                // The log on stdout already holds the message, unless it is kept quiet.
                if (quiet_ || verbose_) {
                    ReportLinkError({result.Code, result.SystemError}, verbose_);
                }
                break;
            case RunOutcome::kOtherFailure:
                std::cerr << result.Message << '\n';
                break;
        }
    }

  private:
    bool quiet_;
    bool verbose_;
    TerminalProgress progress_;
};

// Fills the run's parameters from a catalog item for the connected chip, as "Update Firmware"
// does; nothing when the item cannot be programmed (the reason is already printed).
std::optional<RunParameters> PrepareItem(PortOpener& ports, const ProgramOptions& options) {
    const std::string catalogPath = ChosenCatalogPath(options.Catalog);
    catalog::CatalogReader reader(catalogPath);
    const int item = *options.Item;
    if (item < 1 || item > catalog::kMaxItems ||
        !reader.Present(catalog::ItemSection(item), "NAME")) {
        std::cerr << "no item " << item << '\n';
        return std::nullopt;
    }
    QueryResult chip = QueryChipType(ports, options.Port);
    if (!chip.Succeeded()) {
        ReportLinkError(*chip.Error, options.Verbose);
    }
    catalog::ChipVariantChoice choice =
        catalog::ChooseVariant(reader, catalog::FolderOf(catalogPath), item, chip.Text);
    if (choice.Variant == 0) {
        if (!chip.Text.empty()) {
            std::cerr << "This item cannot be programmed using this selection!\n";
        }
        return std::nullopt;
    }
    return RunParameters{options.Port,  choice.FlashFile, choice.FuseLo,
                         choice.FuseHi, choice.FuseEx,    choice.Speed};
}

int Program(PortOpener& systemPorts, const ProgramOptions& options) {
    std::unique_ptr<TracingPortOpener> tracing;
    if (!options.Trace.empty()) {
        tracing = std::make_unique<TracingPortOpener>(systemPorts, options.Trace);
    }
    PortOpener& ports = tracing ? static_cast<PortOpener&>(*tracing) : systemPorts;

    std::optional<RunParameters> parameters;
    if (options.Item) {
        parameters = PrepareItem(ports, options);
    } else {
        parameters = RunParameters{options.Port,   options.Firmware, options.FuseLo,
                                   options.FuseHi, options.FuseEx,   options.Speed};
    }
    if (!parameters) {
        return kExitFailure;
    }
    InstallInterruptHandler();
    TerminalRunObserver observer(options.Quiet, options.Verbose);
    ProgrammingRun run(ports, DefaultEepromBackupFolder());
    RunResult result = run.Execute(*parameters, observer);
    return result.Outcome == RunOutcome::kSucceeded ? kExitOk : kExitFailure;
}

}  // namespace

void AddProgramCommand(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ProgramOptions>();
    CLI::App* program = app.add_subcommand(
        "program", "Update a device: fuses, timing value, EEPROM kept, flash written and verified");
    AddPortOption(program, options->Port);
    auto* firmware = program->add_option("--firmware,-f", options->Firmware,
                                         "Firmware file (Intel HEX, or binary for *.bin)");
    auto* item = program->add_option("--item,-i", options->Item,
                                     "Catalog item to program, with the variant of the chip");
    firmware->excludes(item);
    program
        ->add_option("--catalog", options->Catalog,
                     "Catalog file (default: ostra.INI beside ostra)")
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
    program->add_option("--trace", options->Trace, "Write every byte sent and received to FILE");
    program->add_flag("--quiet,-q", options->Quiet, "Print errors only");
    program->add_flag("--verbose,-v", options->Verbose,
                      "Also print the system's reason for an error");
    program->callback([&context, options]() {
        if (options->Firmware.empty() && !options->Item) {
            std::cerr << "program: give --firmware FILE or --item N\n";
            context.ExitCode = kExitUsage;
            return;
        }
        try {
            context.ExitCode = Program(context.Ports, *options);
        } catch (const std::exception& error) {
            std::cerr << error.what() << '\n';
            context.ExitCode = kExitFailure;
        }
    });
}

}  // namespace ostra::cli
