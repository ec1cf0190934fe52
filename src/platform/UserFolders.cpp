/*
 * Resolves folders purely from its arguments; the system is asked only for its temporary folder,
 * and nothing is created on disk.
 */
#include "platform/UserFolders.h"

namespace ostra {

std::filesystem::path FolderOrTemporary(const std::filesystem::path& folder) {
    return folder.empty() ? std::filesystem::temp_directory_path() / "ostra" : folder;
}

std::filesystem::path XdgBaseFolder(const char* value, const char* home, const char* underHome) {
    // Testing the first character also turns away an empty value.
    if (value != nullptr && *value == '/') {
        return value;
    }
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / underHome;
    }
    return {};
}

}  // namespace ostra
