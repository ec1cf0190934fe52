/*
 * Adds the subcommands that save a chip's flash and EEPROM to files and that write an EEPROM
 * backup back to a chip. CLI11 fills an options struct while it parses; the subcommand's callback
 * then wraps the work in a lambda and hands it to RunChipJob for terminal output or to
 * RunJsonChipJob for JSON Lines. The runner executes the job, turns exceptions into a message or
 * an end event, and returns the exit code that the callback stores in the shared CliContext. Both
 * jobs poll InterruptRequested, so the callbacks install the interrupt handler before they start
 * one.
 */
#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/JsonEvents.h"
#include "cli/LedgerOption.h"
#include "cli/ProgramOptions.h"
#include "cli/TerminalProgress.h"
#include "platform/Interrupt.h"
#include "programming/MemoryJobs.h"
#include "programming/RecordedRestore.h"

namespace ostra::cli {

namespace {

struct ReadOptions {
    std::string Port;
    // An empty name means that this memory is neither asked of the chip nor saved.
    std::string FlashFile;
    std::string EepromFile;
    // Quiet and Verbose shape the terminal output alone; the JSON path looks at neither.
    bool Quiet = false;
    bool Verbose = false;
    bool Json = false;
};

struct RestoreOptions {
    std::string Port;
    std::string File;
    std::string Ledger;
    bool Quiet = false;
    bool Verbose = false;
    bool Json = false;
};

// Runs a job on the chip, turning its failures into messages and exit codes.
template <typename Job>
int RunChipJob(const std::string& port, bool verbose, TerminalProgress& progress, Job job) {
    try {
        job();
        // The jobs below finish the progress themselves before they print their result, so for
        // them this is a second call; a job that prints nothing may leave it to this one.
        progress.Finish();
        return kExitOk;
    } catch (const EProgError& error) {
        // The progress ends before the error text, here and in the next handler, so that the
        // message does not land in the middle of a progress display.
        progress.Finish();
        ReportLinkError(error, port, verbose);
    } catch (const std::exception& error) {
        progress.Finish();
        std::cerr << error.what() << '\n';
    }
    return kExitFailure;
}

// The same for --json: the job reports progress to the events and returns its result fields.
template <typename Job>
int RunJsonChipJob(JsonEvents& events, Job job) {
    try {
        JsonFields fields = job();
        // The exit code in the event is the one returned, so a reader of the events and the
        // calling shell learn the same result.
        events.End(JsonEnd::Success(), kExitOk, fields);
        return kExitOk;
    } catch (const EProgError& error) {
        events.End(JsonEnd::LinkError(error), kExitFailure);
    } catch (const std::exception& error) {
        events.End(JsonEnd::Failure(error.what()), kExitFailure);
    }
    return kExitFailure;
}

// Reads every requested memory before it writes the first file, so a read that throws or is
// interrupted by an exception leaves existing files as they were. The saves follow one after the
// other: when the EEPROM file cannot be written, the flash file has already been saved.
ChipMemories ReadAndSave(PortOpener& ports, const ReadOptions& o, ProgressHook hook) {
    ChipMemories memories = ReadChipMemories(ports, o.Port, !o.FlashFile.empty(),
                                             !o.EepromFile.empty(), hook, &InterruptRequested);
    if (!o.FlashFile.empty()) {
        SaveMemoryFile(o.FlashFile, memories.Flash);
    }
    if (!o.EepromFile.empty()) {
        SaveMemoryFile(o.EepromFile, memories.Eeprom);
    }
    return memories;
}

}  // namespace

void AddMemoryCommands(CLI::App& app, CliContext& context) {
    // Shared with the callback, which runs after this function has returned; the options bound
    // below write into the same object. The context is captured by reference and must outlive the
    // parse.
    auto readOptions = std::make_shared<ReadOptions>();
    CLI::App* read = app.add_subcommand(
        "read", "Save the chip's flash and/or EEPROM (Intel HEX for *.hex, else binary)");
    AddPortOption(read, readOptions->Port);
    read->add_option("--flash", readOptions->FlashFile, "File for the flash contents");
    read->add_option("--eeprom", readOptions->EepromFile, "File for the EEPROM contents");
    read->add_flag("--quiet,-q", readOptions->Quiet, "Print errors only");
    read->add_flag("--verbose,-v", readOptions->Verbose,
                   "Also print the system's reason for an error");
    read->add_flag("--json", readOptions->Json, "Print JSON Lines events");
    read->callback([&context, readOptions]() {
        const ReadOptions& o = *readOptions;
        // Either option may be left out but not both, which a required() on one of them could not
        // express, so the check is made here, before the port is touched.
        if (o.FlashFile.empty() && o.EepromFile.empty()) {
            std::cerr << "read: give --flash FILE and/or --eeprom FILE\n";
            context.ExitCode = kExitUsage;
            return;
        }
        InstallInterruptHandler();
        if (o.Json) {
            JsonEvents events(std::cout);
            context.ExitCode = RunJsonChipJob(events, [&]() {
                ChipMemories memories = ReadAndSave(context.Ports, o, events.Hook());
                // The chip's name comes back with the memories, so this event follows the read and
                // the saving of the files.
                events.Chip(memories.Chip);
                return JsonFields{{"chip", memories.Chip},
                                  {"flash", o.FlashFile},
                                  {"flash_size", memories.Flash.size()},
                                  {"eeprom", o.EepromFile},
                                  {"eeprom_size", memories.Eeprom.size()}};
            });
            return;
        }
        TerminalProgress progress(o.Quiet);
        context.ExitCode = RunChipJob(o.Port, o.Verbose, progress, [&]() {
            ChipMemories memories = ReadAndSave(context.Ports, o, progress.Hook());
            progress.Finish();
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
    restore->add_flag("--json", restoreOptions->Json, "Print JSON Lines events");
    AddLedgerOption(restore, restoreOptions->Ledger);
    restore->callback([&context, restoreOptions]() {
        const RestoreOptions& o = *restoreOptions;
        InstallInterruptHandler();
        RecordedRestore restore(context.Ports, DefaultRunRecordFile(), "ostra-cli");
        if (o.Json) {
            JsonEvents events(std::cout);
            context.ExitCode = RunJsonChipJob(events, [&]() {
                // Comes before Execute, so a refused backup throws before the restore is started;
                // the runner reports it like any other failure.
                CheckBackupWithoutItem(o.File, o.Ledger, context.Keeping.OpenLedger);
                const std::string chip =
                    restore.Execute(o.Port, o.File,
                                    {[&events](const std::string& name) { events.Chip(name); },
                                     events.Hook(), &InterruptRequested},
                                    [&events](const std::string& line) { events.Log(line); });
                return JsonFields{{"chip", chip}, {"file", o.File}};
            });
            return;
        }
        TerminalProgress progress(o.Quiet);
        context.ExitCode = RunChipJob(o.Port, o.Verbose, progress, [&]() {
            CheckBackupWithoutItem(o.File, o.Ledger, context.Keeping.OpenLedger);
            // The chip callback stays empty here because the name is printed with the final line
            // instead.
            const std::string chip =
                restore.Execute(o.Port, o.File, {{}, progress.Hook(), &InterruptRequested},
                                [&progress](const std::string& line) {
                                    // Log lines go to stderr, even with --quiet, and leave stdout
                                    // to the result line. The progress is finished first so that
                                    // each line stands on its own.
                                    progress.Finish();
                                    std::cerr << line << '\n';
                                });
            progress.Finish();
            if (!o.Quiet) {
                std::cout << "eeprom of the " << chip << " restored from " << o.File << '\n';
            }
        });
    });
}

}  // namespace ostra::cli
