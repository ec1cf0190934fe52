#include "cli/Commands.h"

namespace ostra::cli {

void AddCatalogCommands(CLI::App& /*app*/, CliContext& /*context*/) {}

}  // namespace ostra::cli
