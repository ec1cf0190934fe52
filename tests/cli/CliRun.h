#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace ostra::test {

// Runs the built ostra-cli with these arguments to its end.
inline ProcessResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), OSTRA_CLI_PATH);
    return RunProcess(args);
}

}  // namespace ostra::test
