#include "cli/ErrorReport.h"

#include <cstring>
#include <iostream>

#include "programming/ErrorText.h"

namespace ostra::cli {

void ReportLinkError(const EProgError& error, bool verbose) {
    std::cerr << ErrorText(error.Code) << '\n';
    if (verbose && error.SystemError != 0) {
        std::cerr << "system error " << error.SystemError << ": "
                  << std::strerror(static_cast<int>(error.SystemError)) << '\n';
    }
}

}  // namespace ostra::cli
