#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace ostra {

// A firmware file that cannot be opened or read (missing, unreadable, a folder). Deliberately
// not an EProgError: an unreadable file must stop a programming run before anything is erased,
// never load as a blank image.
class FirmwareFileError : public std::runtime_error {
  public:
    FirmwareFileError(const std::string& message, std::string action, std::string reason)
        : std::runtime_error(message), action_(std::move(action)), reason_(std::move(reason)) {}
    // What failed ("open", "read") and why, for a caller that names the file its own way.
    const std::string& Action() const { return action_; }
    const std::string& Reason() const { return reason_; }

  private:
    std::string action_;
    std::string reason_;
};

// One firmware file, open for the duration of a load. Only regular files open; every failure
// throws FirmwareFileError naming the file and the reason.
class FirmwareFile {
  public:
    explicit FirmwareFile(const std::string& fileName);  // UTF-8
    ~FirmwareFile();
    FirmwareFile(const FirmwareFile&) = delete;
    FirmwareFile& operator=(const FirmwareFile&) = delete;

    // The size when the file was opened.
    std::size_t Size() const { return size_; }
    // Fills buffer up to count bytes; fewer only when the file ends.
    std::size_t Read(void* buffer, std::size_t count);
    [[noreturn]] void Fail(const char* action, const std::string& reason) const;

  private:
    std::string name_;
    std::intptr_t handle_ = -1;  // the platform's handle of the open file
    std::size_t size_ = 0;
};

}  // namespace ostra
