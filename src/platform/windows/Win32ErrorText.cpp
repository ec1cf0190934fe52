/*
 * Turns a Win32 error code into readable UTF-8 text by asking the system for its message, falling
 * back to the bare number.
 */
#include "platform/windows/Win32ErrorText.h"

#include <windows.h>

#include "platform/Utf8Path.h"

namespace ostra {

std::string Win32ErrorText(std::uint32_t error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer, which LocalFree must release; on failure length is 0.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text != nullptr ? text : L"", length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
        wide.pop_back();
    }
    if (wide.empty()) {
        return "system error " + std::to_string(error);
    }
    return Utf8FromPath(std::filesystem::path(wide));
}

}  // namespace ostra
