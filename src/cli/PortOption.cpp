/*
 * Defines the --port option for commands that take one port and for those that take several, and
 * finds a port that was named twice. Both options are required and share one validator, which runs
 * during parsing, so a bad simulator name is refused before a command's callback starts.
 */
#include "cli/Commands.h"
#include "platform/SystemErrorText.h"
#include "sim/SimSerialPort.h"

namespace ostra::cli {

namespace {

CLI::Validator SimulatorNameCheck() {
    // CLI11 takes an empty string as valid and other text as the error message, hence the
    // value_or.
    return CLI::Validator(
        [](std::string& name) { return sim::SimulatorBank::NameProblem(name).value_or(""); },
        "PORT");
}

}  // namespace

CLI::Option* AddPortOption(CLI::App* command, std::string& port) {
    return command
        ->add_option(
            "--port,-p", port,
            std::string("Serial port: ") + ExamplePortName() + ", a device path, or SIM[:chip]")
        ->required()
        ->check(SimulatorNameCheck());
}

CLI::Option* AddPortsOption(CLI::App* command, std::vector<std::string>& ports) {
    return command
        ->add_option("--port,-p", ports,
                     std::string("Serial port: ") + ExamplePortName() +
                         ", a device path, or SIM[:chip]; repeat it for several boards at once "
                         "(SIM-1, SIM-2... are separate simulators)")
        ->required()
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(SimulatorNameCheck());
}

std::optional<std::string> PortGivenTwice(const std::vector<std::string>& ports) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Starts after i, so a port is not compared with itself. For SIM-1, COM3, SIM-1 the match
        // comes at i = 0, j = 2; a list of one has no pairs.
        for (std::size_t j = i + 1; j < ports.size(); ++j) {
            if (ports[i] == ports[j]) {
                return ports[i];
            }
        }
    }
    return std::nullopt;
}

}  // namespace ostra::cli
