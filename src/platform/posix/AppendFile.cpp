#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/AppendFile.h"

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int error) {
    throw std::runtime_error("Cannot append to " + path.string() + ": " + std::strerror(error));
}

}  // namespace

void AppendDurably(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail(path, errno);
    }
    ssize_t written;
    do {
        written = write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(bytes.size())) {
        // A short append leaves a torn line; readers skip lines that are not whole records.
        const int error = written < 0 ? errno : EIO;
        close(fd);
        Fail(path, error);
    }
    if (fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        Fail(path, error);
    }
    if (close(fd) != 0) {
        Fail(path, errno);
    }
}

}  // namespace ostra
