#include "programmer/FirmwareLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "programmer/AsciiText.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"

namespace ostra {

namespace {

// Far above any HEX text of a 256 KiB image (about 3.4 MB even in one-byte records); a larger
// file is not firmware and is not worth holding in memory.
constexpr std::size_t kMaxHexFileSize = 64u << 20;

// One firmware file, open for the duration of a load.
class FirmwareFile {
  public:
    explicit FirmwareFile(const std::string& fileName) : name_(fileName) {
        // O_NONBLOCK keeps the open of a FIFO from hanging; it is refused below anyway.
        fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            Fail("open", std::strerror(errno));
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            const int error = errno;
            ::close(fd_);
            Fail("open", std::strerror(error));
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd_);
            Fail("open", S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        }
        size_ = static_cast<std::size_t>(info.st_size);
    }
    ~FirmwareFile() { ::close(fd_); }
    FirmwareFile(const FirmwareFile&) = delete;
    FirmwareFile& operator=(const FirmwareFile&) = delete;

    // Fills buffer up to count bytes; fewer only when the file ends.
    std::size_t Read(void* buffer, std::size_t count) {
        auto* bytes = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::read(fd_, bytes + done, count - done);
            if (got == 0) {
                break;
            }
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Fail("read", std::strerror(errno));
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::string ReadAll() {
        if (size_ > kMaxHexFileSize) {
            Fail("read", "too large for a firmware file");
        }
        // One byte more than the size so that a file that has grown is noticed.
        std::string text(size_ + 1, '\0');
        std::size_t used = Read(text.data(), text.size());
        while (used == text.size()) {
            if (text.size() > kMaxHexFileSize) {
                Fail("read", "too large for a firmware file");
            }
            text.resize(text.size() * 2);
            used += Read(text.data() + used, text.size() - used);
        }
        text.resize(used);
        return text;
    }

  private:
    [[noreturn]] void Fail(const char* action, const char* reason) const {
        throw FirmwareFileError(std::string("Cannot ") + action + " firmware file " + name_ + ": " +
                                reason);
    }

    std::string name_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

std::size_t Capacity(int32_t capacity) {
    return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

}  // namespace

bool IsBinFileName(const std::string& fileName) {
    // The extension runs from the last dot; a path separator inside it could never spell
    // ".bin", so a case-blind look at the end of the name decides.
    return EndsWithIgnoringAsciiCase(fileName, ".bin");
}

int32_t LoadHexFile(const std::string& fileName, uint8_t* destination, int32_t capacity) {
    const std::string text = FirmwareFile(fileName).ReadAll();
    return ParseIntelHex(text, destination, capacity);
}

int32_t LoadBinFile(const std::string& fileName, uint8_t* destination, int32_t capacity) {
    FirmwareFile file(fileName);
    const std::size_t limit = Capacity(capacity);
    std::fill_n(destination, limit, uint8_t{0xFF});
    return static_cast<int32_t>(file.Read(destination, limit));
}

int32_t TRavaRava::LoadFlashFile(const std::string& fileName) {
    if (IsBinFileName(fileName)) {
        return LoadBinFile(fileName, FlashImage.data(), kFlashImageSize);
    }
    return LoadHexFile(fileName, FlashImage.data(), kFlashImageSize);
}

}  // namespace ostra
