#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/AppendFile.h"

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Cannot append to " + path.string() + ": " + reason);
}

[[noreturn]] void FailWith(const std::filesystem::path& path, int error) {
    Fail(path, std::strerror(error));
}

[[noreturn]] void FailNotRegular(const std::filesystem::path& path, mode_t mode) {
    Fail(path, S_ISDIR(mode) ? "it is a folder, not a file" : "it is not a regular file");
}

// Closes on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, for the close's own error.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

bool EndsInLineEnd(int fd, off_t size) {
    char last = '\n';
    ssize_t got;
    do {
        got = pread(fd, &last, 1, size - 1);
    } while (got < 0 && errno == EINTR);
    // A last byte that cannot be read adds nothing; the write then says what is wrong.
    return got != 1 || last == '\n';
}

}  // namespace

void AppendDurably(const std::filesystem::path& path, const std::string& bytes) {
    // Told before opening: a FIFO without a reader would block the open, a folder fails with a
    // reason that does not say what is wrong.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        FailNotRegular(path, info.st_mode);
    }
    // Non-blocking and checked again once open: the name may have changed in between.
    Descriptor fd(
        open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (fd.Get() < 0) {
        FailWith(path, errno);
    }
    if (fstat(fd.Get(), &info) != 0) {
        FailWith(path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        FailNotRegular(path, info.st_mode);
    }
    const std::string line =
        info.st_size > 0 && !EndsInLineEnd(fd.Get(), info.st_size) ? "\n" + bytes : bytes;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(fd.Get(), line.data() + done, line.size() - done);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written == 0) {
                errno = EIO;
            }
            // After a short write this is the reason, e.g. ENOSPC; the line it tore is skipped
            // by readers and closed by the next append.
            FailWith(path, errno);
        }
        done += static_cast<std::size_t>(written);
    }
    if (fsync(fd.Get()) != 0) {
        FailWith(path, errno);
    }
    if (fd.Close() != 0) {
        FailWith(path, errno);
    }
}

}  // namespace ostra
