#pragma once

#include <string>

#include "programmer/ProgError.h"

namespace ostra::cli {

// Prints a link error's message on stderr, and under it what to do when the system refused the
// port to this user; verbose adds the system's reason, where there is one.
void ReportLinkError(const EProgError& error, const std::string& port, bool verbose);
// Only the hint, for a message that has already been printed (the run's log).
void ReportAccessHint(const EProgError& error, const std::string& port);

}  // namespace ostra::cli
