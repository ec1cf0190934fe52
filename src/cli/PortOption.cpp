#include "cli/Commands.h"
#include "platform/SystemErrorText.h"
#include "sim/SimSerialPort.h"

namespace ostra::cli {

CLI::Option* AddPortOption(CLI::App* command, std::string& port) {
    const CLI::Validator simulatorName(
        [](std::string& name) { return sim::SimulatorBank::NameProblem(name).value_or(""); },
        "PORT");
    return command
        ->add_option(
            "--port,-p", port,
            std::string("Serial port: ") + ExamplePortName() + ", a device path, or SIM[:chip]")
        ->required()
        ->check(simulatorName);
}

}  // namespace ostra::cli
