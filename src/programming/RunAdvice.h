#pragma once

#include <filesystem>
#include <string>

#include "programming/RunRequest.h"

namespace ostra {

// The ostra-cli command that runs this update again, with the same firmware file, fuses and
// timing value, and the backup written as the EEPROM.
std::string CommandWithBackup(const RunRequest& request, const std::filesystem::path& backup);

// The plain words for a board left erased (eraseDone false: the erase was begun, maybe not
// done): where its EEPROM is, and the command that finishes the update with it.
std::string ErasedBoardAdvice(const RunRequest& request, const std::filesystem::path& backup,
                              bool eraseDone = true);

// What is left to say when a run is cut off from the moment its backup is saved: the log's
// "eeprom backup kept in" line and the advice, each ending with a line end.
std::string BackupFarewell(const RunRequest& request, const std::filesystem::path& backup);

}  // namespace ostra
