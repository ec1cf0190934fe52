#include <iostream>
#include <memory>
#include <string>

#include "cli/Commands.h"

namespace ostra::cli {

// The windows are not built for Windows yet, so there is never a running ostra to ask.
void AddSelectCommand(CLI::App& app, CliContext& context) {
    auto code = std::make_shared<std::string>();
    CLI::App* select = app.add_subcommand(
        "select", "Select the item that a version code names in the running ostra window");
    select->add_option("CODE", *code, "Version code, compared at characters 1, 2, 3 and 5")
        ->required();
    // The callback holds the text that the parser fills in, as on POSIX.
    select->callback([&context, code]() {
        std::cerr << "ostra-cli: there is no ostra window to talk to on Windows; select works "
                     "only where the desktop program runs\n";
        context.ExitCode = kExitFailure;
    });
}

}  // namespace ostra::cli
