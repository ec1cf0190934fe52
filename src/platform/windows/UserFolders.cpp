#include <cstdlib>

#include "platform/UserFolders.h"

namespace ostra {

std::filesystem::path UserDataFolder() {
    // Only an absolute folder counts, like an absolute $XDG_DATA_HOME on POSIX.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) {
        if (const std::filesystem::path base(local); base.is_absolute()) {
            return base / "ostra";
        }
    }
    return {};
}

// Windows has no separate place for state: the run records sit beside the backups.
std::filesystem::path UserStateFolder() {
    return UserDataFolder();
}

std::string UserDataFolderText() {
    return "%LOCALAPPDATA%\\ostra";
}

std::string UserDataFolderHelpText() {
    return UserDataFolderText();
}

std::string UserStateFolderText() {
    return UserDataFolderText();
}

}  // namespace ostra
