/*
 * Opens a regular file for reading and holds its descriptor until destruction. The size is taken
 * once, at the open, and does not follow later changes; reading gathers the system's short reads
 * into full blocks.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FirmwareFile.h"

namespace ostra {

FirmwareFile::FirmwareFile(const std::string& fileName) : name_(fileName) {
    // O_NONBLOCK keeps the open of a FIFO from hanging; it is refused below anyway.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail("open", std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // The close may change errno, so the cause is kept first.
        const int error = errno;
        ::close(fd);
        Fail("open", std::strerror(error));
    }
    // handle_ is not set yet, so this path closes fd itself before reporting.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        Fail("open", S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    handle_ = fd;
    size_ = static_cast<std::size_t>(info.st_size);
}

FirmwareFile::~FirmwareFile() {
    ::close(static_cast<int>(handle_));
}

std::size_t FirmwareFile::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    // One read may give fewer bytes than asked, so a result below count means the end of the file
    // was reached.
    while (done < count) {
        const ssize_t got = ::read(static_cast<int>(handle_), bytes + done, count - done);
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

}  // namespace ostra
