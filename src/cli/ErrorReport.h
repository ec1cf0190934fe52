#pragma once

#include "programmer/ProgError.h"

namespace ostra::cli {

// Prints a link error's message on stderr; verbose adds the system's reason, where there is one.
void ReportLinkError(const EProgError& error, bool verbose);

}  // namespace ostra::cli
