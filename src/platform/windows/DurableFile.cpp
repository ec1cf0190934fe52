#include <windows.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "platform/DurableFile.h"
#include "platform/Utf8Path.h"
#include "platform/windows/Win32ErrorText.h"

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, DWORD error) {
    throw std::runtime_error("Cannot write " + Utf8FromPath(path) + ": " + Win32ErrorText(error));
}

// A new file beside the target, under a name nobody else uses.
HANDLE CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path.parent_path() /
                    (L"." + path.filename().wstring() + L"." + std::to_wstring(seed()) + L".tmp");
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Writes all of content; the error code on failure, else ERROR_SUCCESS.
DWORD WriteAll(HANDLE file, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 24));
        DWORD written = 0;
        const BOOL wrote = ::WriteFile(file, data, chunk, &written, nullptr);
        if (!wrote || written == 0) {
            return wrote ? ERROR_WRITE_FAULT : ::GetLastError();
        }
        data += written;
        left -= written;
    }
    return ERROR_SUCCESS;
}

// A device (NUL, a COM port) takes the writes itself and is never replaced by a file.
bool WroteToDevice(const std::filesystem::path& path, const std::string& content) {
    HANDLE existing = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (::GetFileType(existing) == FILE_TYPE_DISK) {
        ::CloseHandle(existing);
        return false;
    }
    const DWORD error = WriteAll(existing, content);
    ::CloseHandle(existing);
    if (error != ERROR_SUCCESS) {
        Fail(path, error);
    }
    return true;
}

// Writes content into a new file beside path and flushes it to disk; returns its name.
std::filesystem::path WriteTemporary(const std::filesystem::path& path,
                                     const std::string& content) {
    std::filesystem::path temporary;
    HANDLE file = CreateTemporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path, ::GetLastError());
    }
    if (const DWORD error = WriteAll(file, content); error != ERROR_SUCCESS) {
        ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        Fail(path, error);
    }
    if (!::FlushFileBuffers(file)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        Fail(path, error);
    }
    ::CloseHandle(file);
    return temporary;
}

}  // namespace

// Permissions on Windows come from the folder's access list, so newFilePermissions has no
// counterpart here.
void WriteFileDurably(const std::filesystem::path& path, const std::string& content,
                      std::filesystem::perms) {
    if (WroteToDevice(path, content)) {
        return;
    }
    const std::filesystem::path temporary = WriteTemporary(path, content);
    // Write-through: the rename is on disk when the call returns.
    if (!::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        Fail(path, error);
    }
}

bool CreateNewFileDurably(const std::filesystem::path& path, const std::string& content,
                          std::filesystem::perms) {
    const std::filesystem::path temporary = WriteTemporary(path, content);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    Fail(path, error);
}

}  // namespace ostra
