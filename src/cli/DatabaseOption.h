#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace ostra::cli {

// The "--database URI" option of a command that talks to the shared database. Without it the
// command uses OSTRA_DATABASE, else the machine's settings file.
CLI::Option* AddDatabaseOption(CLI::App* command, std::string& uri);
// "--database URI" and "--offline lease" of a command that programs boards.
void AddRunDatabaseOptions(CLI::App* command, std::string& uri, std::string& offline);
// The database a command uses, given what its --database option holds (empty: not given):
// the option, else OSTRA_DATABASE, else the machine's settings file; none when no one names one.
// Throws ledger::DatabaseError when the settings file cannot be read.
std::optional<std::string> FindDatabaseUri(const std::string& option);
// The same for a command that needs one: throws ledger::DatabaseError when no one names one.
std::string DatabaseUri(const std::string& option);

}  // namespace ostra::cli
