#include "cli/Commands.h"

namespace ostra::cli {

void AddMemoryCommands(CLI::App& /*app*/, CliContext& /*context*/) {}

}  // namespace ostra::cli
