/*
 * Registers the option that names the serial ledger and, after the parse, turns its text into a
 * path.
 */
#include "cli/LedgerOption.h"

#include "ledger/SerialLedger.h"
#include "platform/Utf8Path.h"

namespace ostra::cli {

CLI::Option* AddLedgerOption(CLI::App* command, std::string& file) {
    return command
        ->add_option("--ledger", file,
                     std::string("The serial ledger to use (default: $OSTRA_LEDGER, "
                                 "else ") +
                         ledger::kMachineLedgerFile + ")")
        ->type_name("FILE");
}

std::filesystem::path LedgerFile(const std::string& option) {
    // The default is looked up only when the option is empty, so a given file wins.
    return option.empty() ? ledger::DefaultLedgerFile() : PathFromUtf8(option);
}

}  // namespace ostra::cli
