/*
 * Reads the file version stamped into the running executable. The program's own path leads to its
 * version resource, and the fixed block in it yields four 16-bit parts. Failure at any step gives
 * nullopt.
 */
#include "platform/FileVersion.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ostra {

std::optional<ProgramVersionParts> ExecutableFileVersion() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A full buffer means the path was cut off, so the size doubles (260, then 520) until the
        // length fits below it.
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::nullopt;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    // The root query points into block, so fixed is valid only while block lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    // Each DWORD packs two parts: 0x00010002 gives 1 and 2.
    return ProgramVersionParts{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                               HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

}  // namespace ostra
