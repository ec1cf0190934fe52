/*
 * Appends bytes to a file on Windows and returns only after they are flushed to disk; failures it
 * detects are thrown as a runtime_error that names the path. AppendDurably turns away folders and
 * devices, checks the last byte through the same handle it writes with, and starts a new line
 * first if the existing text does not end in one.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/AppendFile.h"
#include "platform/windows/Win32ErrorText.h"

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Cannot append to " + path.string() + ": " + reason);
}

[[noreturn]] void FailWith(const std::filesystem::path& path, DWORD error) {
    Fail(path, Win32ErrorText(error));
}

// Closes on every way out.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value to
        // leave unclosed.
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_;
};

bool EndsInLineEnd(HANDLE file, LONGLONG size) {
    LARGE_INTEGER last{};
    // size must be at least 1, which the caller checks: for 10 bytes the last one is at offset 9.
    last.QuadPart = size - 1;
    char byte = '\n';
    DWORD got = 0;
    // A last byte that cannot be read adds nothing; the write then says what is wrong.
    if (!::SetFilePointerEx(file, last, nullptr, FILE_BEGIN) ||
        !::ReadFile(file, &byte, 1, &got, nullptr) || got != 1) {
        return true;
    }
    return byte == '\n';
}

}  // namespace

void AppendDurably(const std::filesystem::path& path, const std::string& bytes) {
    // Asked before opening, because CreateFileW would refuse a folder with a mere "access denied".
    // A path that does not exist yet passes, and OPEN_ALWAYS creates the file.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Fail(path, "it is a folder, not a file");
    }
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end, whoever else
    // appends; reading serves only to look at the last byte.
    Handle file(::CreateFileW(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        FailWith(path, ::GetLastError());
    }
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
        Fail(path, "it is not a regular file");
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) {
        FailWith(path, ::GetLastError());
    }
    // With "a" in the file and "b\n" to append, "\nb\n" is written and the file reads "a\nb\n". An
    // empty file gets no extra line end.
    const std::string line =
        size.QuadPart > 0 && !EndsInLineEnd(file.Get(), size.QuadPart) ? "\n" + bytes : bytes;
    std::size_t done = 0;
    while (done < line.size()) {
        DWORD written = 0;
        if (!::WriteFile(file.Get(), line.data() + done, static_cast<DWORD>(line.size() - done),
                         &written, nullptr)) {
            FailWith(path, ::GetLastError());
        }
        // A write that succeeds without taking a byte would keep this loop running forever, so it
        // counts as an error.
        if (written == 0) {
            FailWith(path, ERROR_WRITE_FAULT);
        }
        done += written;
    }
    // WriteFile may leave the data in the system's cache; only the flush makes the append durable.
    if (!::FlushFileBuffers(file.Get())) {
        FailWith(path, ::GetLastError());
    }
}

}  // namespace ostra
