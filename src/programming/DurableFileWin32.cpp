/*
 * Writes the content to a new file beside the target, flushes it to disk, closes it and moves it
 * over the target. The handle is opened without sharing, so it has to be closed before the move.
 * Until the move the target keeps its old content, and a failed write, flush or move deletes the
 * temporary file before it throws.
 */
#include <windows.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "programmer/Utf8Path.h"
#include "programmer/Win32ErrorText.h"
#include "programming/DurableFile.h"

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, DWORD error) {
    throw std::runtime_error("Cannot write " + Utf8FromPath(path) + ": " + Win32ErrorText(error));
}

// A new file beside the target, under a name nobody else uses.
HANDLE CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Staying in the target's folder keeps the move within one volume; MoveFileExW is not
        // given the flag that would let it copy to another.
        temporary = path.parent_path() /
                    (L"." + path.filename().wstring() + L"." + std::to_wstring(seed()) + L".tmp");
        // CREATE_NEW fails on a name that exists, so another writer's file is never opened or cut
        // short.
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken is worth another random number; any other error ends the
        // search at once.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

void WriteFileDurably(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::path temporary;
    HANDLE file = CreateTemporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path, ::GetLastError());
    }
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        // WriteFile counts in a DWORD, which a size_t can exceed. Pieces are at most 16 MiB, so 40
        // MiB goes out as 16, 16 and 8.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 24));
        DWORD written = 0;
        const BOOL wrote = ::WriteFile(file, data, chunk, &written, nullptr);
        if (!wrote || written == 0) {
            // A call that succeeds but writes nothing has no error code of its own, and trying
            // again could loop for ever.
            const DWORD error = wrote ? ERROR_WRITE_FAULT : ::GetLastError();
            ::CloseHandle(file);
            ::DeleteFileW(temporary.c_str());
            Fail(path, error);
        }
        data += written;
        left -= written;
    }
    if (!::FlushFileBuffers(file)) {
        // Taken first, because the clean-up calls may replace the last error.
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        Fail(path, error);
    }
    ::CloseHandle(file);
    // Write-through: the rename is on disk when the call returns.
    if (!::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        Fail(path, error);
    }
}

}  // namespace ostra
