/*
 * Sends a version code to an ostra program that is already running and prints its answer; the
 * exchange happens only when the parser calls the subcommand's callback, which leaves the exit
 * code in the context.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "platform/InstanceChannel.h"

namespace ostra::cli {

namespace {

// Long enough for a window that is busy loading a firmware file for its info panel.
constexpr int kAnswerTimeoutMs = 10000;

int SendVersionCode(const std::string& code) {
    const SendResult result = SendToRunningProgram(EncodeVersionCode(code), kAnswerTimeoutMs);
    switch (result.Status) {
        case SendStatus::kAnswered:
            std::cout << result.Answer << '\n';
            return kExitOk;
        case SendStatus::kNoInstance:
            std::cerr << "ostra-cli: ostra is not running; nothing to select the item in\n";
            return kExitFailure;
        // These two share the ending below the switch because both print the text in result.Error,
        // while a missing instance has its own fixed message.
        case SendStatus::kNoAnswer:
        case SendStatus::kFailed:
            break;
    }
    std::cerr << "ostra-cli: " << result.Error << '\n';
    return kExitFailure;
}

}  // namespace

void AddSelectCommand(CLI::App& app, CliContext& context) {
    // The parser fills this string after the function has returned, so the callback holds a share
    // of it.
    auto code = std::make_shared<std::string>();
    CLI::App* select = app.add_subcommand(
        "select", "Select the item that a version code names in the running ostra window");
    select->add_option("CODE", *code, "Version code, compared at characters 1, 2, 3 and 5")
        ->required();
    select->callback([&context, code]() { context.ExitCode = SendVersionCode(*code); });
}

}  // namespace ostra::cli
