/*
 * Writes link errors for a person to stderr, which keeps stdout free for a command's results.
 */
#include "cli/ErrorReport.h"

#include <iostream>

#include "platform/SystemErrorText.h"
#include "programming/ErrorText.h"
#include "programming/PortsByName.h"

namespace ostra::cli {

void ReportLinkError(const EProgError& error, const std::string& port, bool verbose) {
    std::cerr << ErrorText(error.Code) << '\n';
    // Zero stands for no system reason, so even verbose adds no second line then.
    if (verbose && error.SystemError != 0) {
        std::cerr << "system error " << error.SystemError << ": "
                  << SystemErrorText(error.SystemError) << '\n';
    }
    ReportAccessHint(error, port);
}

void ReportAccessHint(const EProgError& error, const std::string& port) {
    const std::string hint = PortsByName::AccessHint(port, error);
    if (!hint.empty()) {
        std::cerr << hint << '\n';
    }
}

}  // namespace ostra::cli
