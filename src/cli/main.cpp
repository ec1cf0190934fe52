#include <cstdio>

#include "cli/Commands.h"
#include "programming/SystemPorts.h"

int main(int argc, char** argv) {
    ostra::SystemPorts ports;
    ostra::cli::CliContext context{ports};

    CLI::App app{"Ostra firmware updater for AVR boards, command-line tool", "ostra-cli"};
    app.require_subcommand(1);
    ostra::cli::AddLinkCommands(app, context);
    ostra::cli::AddFirmwareCommands(app, context);
    ostra::cli::AddMemoryCommands(app, context);
    ostra::cli::AddProgramCommand(app, context);
    ostra::cli::AddCatalogCommands(app, context);
    ostra::cli::AddSelectCommand(app, context);
    ostra::cli::AddBoardCommands(app, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return ostra::cli::kExitUsage;
    }
    return context.ExitCode;
}
