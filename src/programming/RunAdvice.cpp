/*
 * Builds the wording a user sees when an update stops around the chip erase, including the shell
 * command that finishes it. The texts nest: BackupFarewell takes in ErasedBoardAdvice, which ends
 * with CommandWithBackup, which uses ItemOptionsText for a catalog item that has a serial layout.
 * All of it is computed from the request and the backup path, and no state is kept between calls.
 */
#include "programming/RunAdvice.h"

#include <utility>

#include "platform/ShellArgument.h"
#include "platform/Utf8Path.h"

namespace ostra {

std::string CommandWithBackup(const RunRequest& request, const std::filesystem::path& backup) {
    const RunParameters& parameters = request.Parameters;
    const RunOrigin& origin = request.Origin;
    std::string command = "ostra-cli program --port " + ShellArgument(parameters.PortName);
    // Both are needed: an item without a serial layout takes the firmware branch below, with its
    // own file, fuse and speed texts spelled out.
    if (origin.Serial && origin.Item) {
        // The item's run, ledger and all: a board with a number goes back through its rules.
        command += " " + ItemOptionsText(*origin.Item, origin.CatalogPath);
        if (parameters.VerifyFuses) {
            command += " --verify-fuses";
        }
        return command + " --eeprom-from " + ShellArgument(Utf8FromPath(backup));
    }
    command += " --firmware " + ShellArgument(parameters.FlashFile);
    // The pairs point at the texts instead of copying them. An empty text means the run left that
    // value alone, so its option is dropped: with only FuseLo set, just --fuse-lo is added.
    for (const auto& [option, value] : {std::pair{" --fuse-lo ", &parameters.FuseLo},
                                        std::pair{" --fuse-hi ", &parameters.FuseHi},
                                        std::pair{" --fuse-ex ", &parameters.FuseEx},
                                        std::pair{" --speed ", &parameters.Speed}}) {
        if (!value->empty()) {
            command += option + ShellArgument(*value);
        }
    }
    if (parameters.VerifyFuses) {
        command += " --verify-fuses";
    }
    return command + " --eeprom-from " + ShellArgument(Utf8FromPath(backup));
}

std::string ItemOptionsText(int item, const std::string& catalogPath) {
    return "--item " + std::to_string(item) + " --catalog " + ShellArgument(catalogPath);
}

std::string StoppedBeforeEraseText(const RunParameters& parameters) {
    // One fuse text is enough for the longer ending. Only the request is looked at, so the words
    // hold only once the fuse step is done.
    const bool fusesWritten =
        !parameters.FuseLo.empty() || !parameters.FuseHi.empty() || !parameters.FuseEx.empty();
    return fusesWritten ? "; stopped before the erase (the fuses are written)"
                        : "; stopped before the erase";
}

std::string ErasedBoardAdvice(const RunRequest& request, const std::filesystem::path& backup,
                              bool eraseDone) {
    // A line that fails on the erase instruction leaves unknown whether the chip got it.
    return std::string(eraseDone ? "the board is erased"
                                 : "the board may be erased (the erase was under way)") +
           " and its update did not finish; its EEPROM is kept in " + Utf8FromPath(backup) +
           "; to finish the update, run: " + CommandWithBackup(request, backup);
}

// Passes false for eraseDone, since at this point the erase may have begun without being known to
// have finished.
std::string BackupFarewell(const RunRequest& request, const std::filesystem::path& backup) {
    return "eeprom backup kept in " + Utf8FromPath(backup) + "\n" +
           ErasedBoardAdvice(request, backup, false) + "\n";
}

}  // namespace ostra
