#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

namespace ostra::cli {

// The "--ledger FILE" option of a command that keeps serial numbers. Without it the command
// uses OSTRA_LEDGER, else the machine's ledger.
CLI::Option* AddLedgerOption(CLI::App* command, std::string& file);
// The ledger file a command uses, given what its --ledger option holds (empty: not given).
std::filesystem::path LedgerFile(const std::string& option);

}  // namespace ostra::cli
