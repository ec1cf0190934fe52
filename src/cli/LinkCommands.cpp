#include <cstring>
#include <iostream>

#include "cli/Commands.h"
#include "cli/ErrorReport.h"
#include "programmer/PortList.h"
#include "programming/Queries.h"

namespace ostra::cli {

namespace {

struct PortOptions {
    std::string Port;
    bool Verbose = false;
};

void AddPortOptions(CLI::App* command, PortOptions& options) {
    AddPortOption(command, options.Port);
    command->add_flag("--verbose,-v", options.Verbose,
                      "Also print the system's reason for an error");
}

int PrintQuery(const QueryResult& result, const PortOptions& options) {
    if (!result.Succeeded()) {
        ReportLinkError(*result.Error, options.Verbose);
        return kExitFailure;
    }
    std::cout << result.Text << '\n';
    return kExitOk;
}

}  // namespace

void AddLinkCommands(CLI::App& app, CliContext& context) {
    CLI::App* ports = app.add_subcommand("ports", "List the machine's serial ports");
    ports->callback([&context]() {
        for (const std::string& port : ListSerialPorts()) {
            std::cout << port << '\n';
        }
        context.ExitCode = kExitOk;
    });

    auto checkOptions = std::make_shared<PortOptions>();
    CLI::App* check = app.add_subcommand("check", "Print the programmer's identity and version");
    AddPortOptions(check, *checkOptions);
    check->callback([&context, checkOptions]() {
        context.ExitCode =
            PrintQuery(CheckProgrammer(context.Ports, checkOptions->Port), *checkOptions);
    });

    auto chipOptions = std::make_shared<PortOptions>();
    CLI::App* chip = app.add_subcommand("chip", "Print the name of the connected chip");
    AddPortOptions(chip, *chipOptions);
    chip->callback([&context, chipOptions]() {
        context.ExitCode =
            PrintQuery(QueryChipType(context.Ports, chipOptions->Port), *chipOptions);
    });
}

}  // namespace ostra::cli
