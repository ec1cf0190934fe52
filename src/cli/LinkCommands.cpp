/*
 * Adds the commands that list serial ports and ask a connected programmer or chip for its
 * identity. The two queries share PrintQuery, which turns a result into plain text, an error
 * report or JSON events, and returns the exit code that the callback stores in the context.
 * Listing ports opens no link through the context and ends in success even when the list is empty.
 */
#include <cstring>
#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "cli/JsonEvents.h"
#include "cli/PortListText.h"
#include "platform/PortList.h"
#include "programming/ProgrammerQueries.h"

namespace ostra::cli {

namespace {

struct PortOptions {
    std::string Port;
    bool Verbose = false;
    bool Json = false;
};

void AddPortOptions(CLI::App* command, PortOptions& options) {
    AddPortOption(command, options.Port);
    command->add_flag("--verbose,-v", options.Verbose,
                      "Also print the system's reason for an error");
    command->add_flag("--json", options.Json, "Print JSON Lines events");
}

// field: the name of the answer in the end event.
int PrintQuery(const QueryResult& result, const PortOptions& options, const char* field) {
    // Worked out first because the JSON end event has to carry the same code that the command
    // returns.
    const int exitCode = result.Succeeded() ? kExitOk : kExitFailure;
    if (options.Json) {
        JsonEvents events(std::cout);
        if (!result.Succeeded()) {
            // The error is dereferenced only on a result that did not succeed; that is where one
            // is expected to be set.
            events.End(JsonEnd::LinkError(*result.Error), exitCode);
        } else {
            // A string_view compares the characters, where comparing two char pointers would
            // compare addresses. The chip event has to go before End, after which events are
            // dropped.
            if (std::string_view(field) == "chip") {
                events.Chip(result.Text);
            }
            events.End(JsonEnd::Success(), exitCode, {{field, result.Text}});
        }
    } else if (!result.Succeeded()) {
        ReportLinkError(*result.Error, options.Port, options.Verbose);
    } else {
        std::cout << result.Text << '\n';
    }
    return exitCode;
}

}  // namespace

void AddLinkCommands(CLI::App& app, CliContext& context) {
    // Shared with the callback, since the parser writes the flag after this function has returned.
    auto json = std::make_shared<bool>(false);
    CLI::App* ports = app.add_subcommand(
        "ports",
        "List the machine's serial ports: name, vendor and model, serial number, "
        "stable path; USB adapters first");
    ports->add_flag("--json", *json, "As a JSON array");
    ports->callback([&context, json]() {
        const std::vector<SerialPortInfo> list = ListSerialPorts();
        std::cout << (*json ? PortListJson(list) : PortListText(list));
        // With --json the printed array already says that there are none, so the remark is for the
        // text form only.
        if (list.empty() && !*json) {
            // Said beside the list, which stays empty for whoever reads it line by line.
            std::cerr << "No serial ports found. The port SIM is the built-in simulated "
                         "programmer.\n";
        }
        context.ExitCode = kExitOk;
    });

    auto checkOptions = std::make_shared<PortOptions>();
    CLI::App* check = app.add_subcommand("check", "Print the programmer's identity and version");
    AddPortOptions(check, *checkOptions);
    // The callback's copy of the pointer keeps the options alive until the parse has filled them;
    // the query runs only when this subcommand is chosen.
    check->callback([&context, checkOptions]() {
        context.ExitCode = PrintQuery(CheckProgrammer(context.Ports, checkOptions->Port),
                                      *checkOptions, "programmer");
    });

    auto chipOptions = std::make_shared<PortOptions>();
    CLI::App* chip = app.add_subcommand("chip", "Print the name of the connected chip");
    AddPortOptions(chip, *chipOptions);
    chip->callback([&context, chipOptions]() {
        // The name "chip" is both the answer's key in the end event and what makes PrintQuery send
        // a chip event first.
        context.ExitCode =
            PrintQuery(QueryChipType(context.Ports, chipOptions->Port), *chipOptions, "chip");
    });
}

}  // namespace ostra::cli
