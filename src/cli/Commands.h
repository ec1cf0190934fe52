#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/RunKeeping.h"
#include "platform/SerialPort.h"

namespace ostra::cli {

// What every command shares: where ports come from, and the exit code its callback sets.
struct CliContext {
    explicit CliContext(PortOpener& ports) : Ports(ports) {}

    PortOpener& Ports;
    // Where the serial ledger and the run records are opened.
    RunKeeping Keeping;
    int ExitCode = 0;
};

// Each family of subcommands registers itself on the application.
void AddLinkCommands(CLI::App& app, CliContext& context);      // ports, check, chip
void AddFirmwareCommands(CLI::App& app, CliContext& context);  // image, version
void AddMemoryCommands(CLI::App& app, CliContext& context);    // read, restore-eeprom
void AddProgramCommand(CLI::App& app, CliContext& context);    // program
void AddCatalogCommands(CLI::App& app, CliContext& context);   // catalog, show
void AddSelectCommand(CLI::App& app, CliContext& context);     // select
void AddFuseCommand(CLI::App& app, CliContext& context);       // fuses
void AddHistoryCommand(CLI::App& app, CliContext& context);    // history
void AddBoardCommands(CLI::App& app, CliContext& context);     // installed, verify
void AddStationCommand(CLI::App& app, CliContext& context);    // station
void AddSerialsCommand(CLI::App& app, CliContext& context);    // serials, show, settle
void AddDatabaseCommand(CLI::App& app, CliContext& context);   // database init, sync
void AddReportCommand(CLI::App& app, CliContext& context);     // report yield, serial, image

// Parses the command line and runs its command in the context; the tool's exit code.
int RunCommandLine(int argc, char** argv, CliContext& context);

// The required "--port" option of a command that talks to a programmer. A simulator name with a
// chip the chip table lacks is a usage error.
CLI::Option* AddPortOption(CLI::App* command, std::string& port);
// The same, given once for each of several ports; a port given twice is a usage error.
CLI::Option* AddPortsOption(CLI::App* command, std::vector<std::string>& ports);
// The first port named twice, if any: one board cannot be programmed twice at once.
std::optional<std::string> PortGivenTwice(const std::vector<std::string>& ports);

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace ostra::cli
