#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace ostra::cli {

// The "--database URI" option of a command that talks to the shared database. Without it the
// command uses OSTRA_DATABASE, else the machine's settings file.
CLI::Option* AddDatabaseOption(CLI::App* command, std::string& uri);
// "--database URI" and "--offline lease" of a command that programs boards.
void AddRunDatabaseOptions(CLI::App* command, std::string& uri, std::string& offline);
// The database a command uses, given what its --database option holds (empty: not given).
// Throws ledger::DatabaseError when no one names one.
std::string DatabaseUri(const std::string& option);

}  // namespace ostra::cli
