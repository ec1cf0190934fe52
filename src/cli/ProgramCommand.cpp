#include "cli/Commands.h"

namespace ostra::cli {

void AddProgramCommand(CLI::App& /*app*/, CliContext& /*context*/) {}

}  // namespace ostra::cli
