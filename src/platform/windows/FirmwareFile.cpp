/*
 * Win32 side of the firmware file reader: the constructor opens the file and notes its size, Read
 * pulls bytes from the current position, and the destructor closes the handle. Failures go through
 * Fail, which throws.
 */
#include <windows.h>

#include <algorithm>
#include <exception>

#include "platform/FirmwareFile.h"
#include "platform/Utf8Path.h"
#include "platform/windows/Win32ErrorText.h"

namespace ostra {

namespace {

HANDLE HandleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

FirmwareFile::FirmwareFile(const std::string& fileName) : name_(fileName) {
    std::wstring wide;
    try {
        wide = PathFromUtf8(fileName).wstring();
    } catch (const std::exception&) {
        Fail("open", "the name is not valid UTF-8");
    }
    // Checked first because CreateFileW would refuse a directory with a less telling error.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Fail("open", "Is a directory");
    }
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail("open", Win32ErrorText(::GetLastError()));
    }
    LARGE_INTEGER size{};
    // Pipes and devices are turned away here. The handle is closed by hand, since the destructor
    // does not run when a constructor throws.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
        ::CloseHandle(handle);
        Fail("open", "not a regular file");
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    size_ = static_cast<std::size_t>(size.QuadPart);
}

FirmwareFile::~FirmwareFile() {
    ::CloseHandle(HandleOf(handle_));
}

std::size_t FirmwareFile::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // ReadFile counts in a DWORD, so large reads go in 16 MiB pieces: 40 MiB takes 16, 16 and
        // 8.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 24));
        DWORD got = 0;
        if (!::ReadFile(HandleOf(handle_), bytes + done, chunk, &got, nullptr)) {
            Fail("read", Win32ErrorText(::GetLastError()));
        }
        // Success with zero bytes marks the end of the file.
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

}  // namespace ostra
