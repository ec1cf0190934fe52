/*
 * Hands the arguments to RunCommandLine, whose result becomes the exit code.
 */
#include "cli/Commands.h"
#include "programming/PortsByName.h"

int main(int argc, char** argv) {
    ostra::PortsByName ports;
    ostra::cli::CliContext context(ports);
    return ostra::cli::RunCommandLine(argc, argv, context);
}
