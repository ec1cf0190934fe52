#pragma once

#include <filesystem>
#include <string>

#include "programming/RunRequest.h"

namespace ostra {

// The ostra-cli command that runs this update again, with the same firmware file, fuses and
// timing value, and the backup written as the EEPROM; for an item with a serial layout, the
// same item of the same catalog.
std::string CommandWithBackup(const RunRequest& request, const std::filesystem::path& backup);

// "--item N --catalog FILE", the catalog's path quoted for the shell.
std::string ItemOptionsText(int item, const std::string& catalogPath);

// How a message of a run that stops before the erase ends: that it stopped there, and that the
// fuses, which come first, are written when the run wrote any.
std::string StoppedBeforeEraseText(const RunParameters& parameters);

// The plain words for a board left erased (eraseDone false: the erase was begun, maybe not
// done): where its EEPROM is, and the command that finishes the update with it.
std::string ErasedBoardAdvice(const RunRequest& request, const std::filesystem::path& backup,
                              bool eraseDone = true);

// What is left to say when a run is cut off from the moment its backup is saved: the log's
// "eeprom backup kept in" line and the advice, each ending with a line end.
std::string BackupFarewell(const RunRequest& request, const std::filesystem::path& backup);

}  // namespace ostra
