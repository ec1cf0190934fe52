// ostra-cli's command line: every command on one application, parsed and run.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "platform/BuildVersion.h"
#include "platform/Console.h"

namespace ostra::cli {

int RunCommandLine(int argc, char** argv, CliContext& context) {
    PrepareConsole();
    // Texts from boards, catalogs, file names and records reach the terminal shown, not obeyed.
    EscapeControlsOnTerminals();
    // File names and texts are UTF-8 inside, whatever the system's own code page is.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments) {
        utf8Argv.push_back(argument.data());
    }

    CLI::App app{"Ostra firmware updater for AVR boards, command-line tool", "ostra-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", BuildVersionText());
    AddLinkCommands(app, context);
    AddFirmwareCommands(app, context);
    AddMemoryCommands(app, context);
    AddProgramCommand(app, context);
    AddCatalogCommands(app, context);
    AddSelectCommand(app, context);
    AddFuseCommand(app, context);
    AddHistoryCommand(app, context);
    AddReportCommand(app, context);
    AddBoardCommands(app, context);
    AddStationCommand(app, context);
    AddSerialsCommand(app, context);
    AddDatabaseCommand(app, context);
    // Every command's help names --version too, and it works after any command's name.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->set_version_flag("--version", BuildVersionText());
    }
    // The manual is made from this: every command with its own options.
    app.set_help_all_flag("--help-all", "Print this help and every command's options");

    try {
        app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    return context.ExitCode;
}

}  // namespace ostra::cli
