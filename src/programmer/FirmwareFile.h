#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostra {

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
