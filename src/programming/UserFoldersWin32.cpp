#include <cstdlib>

#include "programming/UserFolders.h"

namespace ostra {

std::filesystem::path UserDataFolder() {
    std::filesystem::path base;
    // Only an absolute folder counts, like an absolute $XDG_DATA_HOME on POSIX.
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local && *local) {
        base = local;
    }
    if (!base.is_absolute()) {
        base = std::filesystem::temp_directory_path();
    }
    return base / "ostra";
}

}  // namespace ostra
