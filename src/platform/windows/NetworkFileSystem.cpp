/*
 * Tells whether a folder lies on a network drive, by finding its volume's root and asking for the
 * drive type. Local folders give nullopt; a folder whose volume cannot be determined throws.
 */
#include "platform/NetworkFileSystem.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "platform/SystemErrorText.h"
#include "platform/Utf8Path.h"

namespace ostra {

std::optional<std::string> NetworkFileSystemName(const std::filesystem::path& folder) {
    const std::wstring name = folder.wstring();
    std::vector<wchar_t> volume(name.size() + MAX_PATH + 1);
    if (!GetVolumePathNameW(name.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        throw std::runtime_error(Utf8FromPath(folder) + ": " + SystemErrorText(GetLastError()));
    }
    if (GetDriveTypeW(volume.data()) == DRIVE_REMOTE) {
        return "a network share";
    }
    return std::nullopt;
}

}  // namespace ostra
