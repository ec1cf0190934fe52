#include <windows.h>

#include <stdexcept>

#include "platform/AppendFile.h"
#include "platform/windows/Win32ErrorText.h"

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, DWORD error) {
    throw std::runtime_error("Cannot append to " + path.string() + ": " + Win32ErrorText(error));
}

}  // namespace

void AppendDurably(const std::filesystem::path& path, const std::string& bytes) {
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else appends.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path, GetLastError());
    }
    DWORD written = 0;
    const bool whole =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    const DWORD writeError = GetLastError();
    if (!whole || !FlushFileBuffers(file)) {
        const DWORD error = whole ? GetLastError() : writeError;
        CloseHandle(file);
        Fail(path, error);
    }
    CloseHandle(file);
}

}  // namespace ostra
