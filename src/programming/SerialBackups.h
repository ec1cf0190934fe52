#pragma once

#include <filesystem>

#include "ledger/SerialLedger.h"

namespace ostra {

// A backup to be written without its item (restore-eeprom, --eeprom-from with a firmware file):
// one that a run of an item with a serial layout saved goes back only through that item's run,
// which reads the board's number first. Throws std::runtime_error naming the command for it
// ("this backup holds serial N of series S: put it back with `program --item N --catalog FILE
// --eeprom-from …`"); returns for a backup of no such run. ledger: the machine's ledger, null
// when it cannot be read: the run log then tells which run saved the backup.
void RefuseSerialBackup(const std::filesystem::path& backup, ledger::SerialLedger* ledger,
                        const std::filesystem::path& runLog);

}  // namespace ostra
