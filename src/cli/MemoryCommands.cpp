#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/Interrupt.h"
#include "cli/TerminalProgress.h"
#include "programming/MemoryJobs.h"

namespace ostra::cli {

namespace {

struct ReadOptions {
    std::string Port;
    std::string FlashFile;
    std::string EepromFile;
    bool Quiet = false;
    bool Verbose = false;
};

struct RestoreOptions {
    std::string Port;
    std::string File;
    bool Quiet = false;
    bool Verbose = false;
};

// Runs a job on the chip, turning its failures into messages and exit codes.
template <typename Job>
int RunChipJob(bool verbose, TerminalProgress& progress, Job job) {
    try {
        job();
        progress.Finish();
        return kExitOk;
    } catch (const EProgError& error) {
        progress.Finish();
        ReportLinkError(error, verbose);
    } catch (const std::exception& error) {
        progress.Finish();
        std::cerr << error.what() << '\n';
    }
    return kExitFailure;
}

}  // namespace

void AddMemoryCommands(CLI::App& app, CliContext& context) {
    auto readOptions = std::make_shared<ReadOptions>();
    CLI::App* read = app.add_subcommand(
        "read", "Save the chip's flash and/or EEPROM (Intel HEX for *.hex, else binary)");
    AddPortOption(read, readOptions->Port);
    read->add_option("--flash", readOptions->FlashFile, "File for the flash contents");
    read->add_option("--eeprom", readOptions->EepromFile, "File for the EEPROM contents");
    read->add_flag("--quiet,-q", readOptions->Quiet, "Print errors only");
    read->add_flag("--verbose,-v", readOptions->Verbose,
                   "Also print the system's reason for an error");
    read->callback([&context, readOptions]() {
        const ReadOptions& o = *readOptions;
        if (o.FlashFile.empty() && o.EepromFile.empty()) {
            std::cerr << "read: give --flash FILE and/or --eeprom FILE\n";
            context.ExitCode = kExitUsage;
            return;
        }
        InstallInterruptHandler();
        TerminalProgress progress(o.Quiet);
        context.ExitCode = RunChipJob(o.Verbose, progress, [&]() {
            ChipMemories memories =
                ReadChipMemories(context.Ports, o.Port, !o.FlashFile.empty(), !o.EepromFile.empty(),
                                 progress.Hook(), &InterruptRequested);
            progress.Finish();
            if (!o.FlashFile.empty()) {
                SaveMemoryFile(o.FlashFile, memories.Flash);
            }
            if (!o.EepromFile.empty()) {
                SaveMemoryFile(o.EepromFile, memories.Eeprom);
            }
            if (!o.Quiet) {
                std::cout << "read " << memories.Chip << '\n';
            }
        });
    });

    auto restoreOptions = std::make_shared<RestoreOptions>();
    CLI::App* restore = app.add_subcommand(
        "restore-eeprom", "Write an EEPROM backup back to the chip it was made from");
    AddPortOption(restore, restoreOptions->Port);
    restore->add_option("FILE", restoreOptions->File, "The backup file")->required();
    restore->add_flag("--quiet,-q", restoreOptions->Quiet, "Print errors only");
    restore->add_flag("--verbose,-v", restoreOptions->Verbose,
                      "Also print the system's reason for an error");
    restore->callback([&context, restoreOptions]() {
        const RestoreOptions& o = *restoreOptions;
        InstallInterruptHandler();
        TerminalProgress progress(o.Quiet);
        context.ExitCode = RunChipJob(o.Verbose, progress, [&]() {
            const std::string chip = RestoreEepromBackup(context.Ports, o.Port, o.File,
                                                         progress.Hook(), &InterruptRequested);
            progress.Finish();
            if (!o.Quiet) {
                std::cout << "eeprom of the " << chip << " restored from " << o.File << '\n';
            }
        });
    });
}

}  // namespace ostra::cli
