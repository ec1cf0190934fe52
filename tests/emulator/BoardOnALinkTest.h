#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {

// A board behind ostra-sim --run with its console on a link in the test's folder, and ostra-cli
// programming it as a user would.
class BoardOnALinkTest : public ::testing::Test {
  protected:
    std::unique_ptr<SimProcess> StartBoard(std::vector<std::string> options,
                                           const std::string& console = "console") {
        options.insert(options.end(), {"--run", "--console", (dir / console).string()});
        return std::make_unique<SimProcess>(options);
    }

    // ostra-cli program on the board's port with these arguments, in a home of its own.
    ProcessResult RunProgram(const SimProcess& sim, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {OSTRA_CLI_PATH, "program", "--port", sim.Path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv, UserFoldersIn(dir / "home").Environment);
    }

    TempDir dir;
};

}  // namespace ostra::test
