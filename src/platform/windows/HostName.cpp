/*
 * Returns this computer's DNS host name in UTF-8, or an empty string when the system call fails.
 */
#include "platform/HostName.h"

#include <windows.h>

#include <filesystem>

#include "platform/Utf8Path.h"

namespace ostra {

std::string ThisHostName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
        return {};
    }
    return Utf8FromPath(std::filesystem::path(std::wstring(name, size)));
}

}  // namespace ostra
