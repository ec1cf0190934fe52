/*
 * Locates the user's data and state folders by the XDG variables, with HOME as the fallback base,
 * and supplies the wording that describes them to users.
 */
#include <cstdlib>

#include "platform/UserFolders.h"

namespace ostra {

namespace {

// An empty base stays empty; appending to it would give the relative path "ostra" in the current
// folder.
std::filesystem::path OstraFolderIn(const std::filesystem::path& base) {
    return base.empty() ? base : base / "ostra";
}

}  // namespace

std::filesystem::path UserDataFolder() {
    return OstraFolderIn(
        XdgBaseFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), ".local/share"));
}

std::filesystem::path UserStateFolder() {
    return OstraFolderIn(
        XdgBaseFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), ".local/state"));
}

std::string UserDataFolderText() {
    return "$XDG_DATA_HOME/ostra";
}

std::string UserDataFolderHelpText() {
    return UserDataFolderText() + " (by default ~/.local/share/ostra)";
}

std::string UserStateFolderText() {
    return "$XDG_STATE_HOME/ostra";
}

}  // namespace ostra
