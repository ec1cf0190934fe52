/*
 * Takes the first usable base of XDG_DATA_HOME, HOME and the temporary folder; a relative
 * XDG_DATA_HOME is passed over, and the folder is not created here.
 */
#include <cstdlib>

#include "programming/UserFolders.h"

namespace ostra {

std::filesystem::path UserDataFolder() {
    std::filesystem::path base;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome == '/') {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / "ostra";
}

}  // namespace ostra
