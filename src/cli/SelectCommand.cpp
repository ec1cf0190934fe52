#include "cli/Commands.h"

namespace ostra::cli {

void AddSelectCommand(CLI::App& /*app*/, CliContext& /*context*/) {}

}  // namespace ostra::cli
