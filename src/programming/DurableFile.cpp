/*
 * Writes the content to a temporary file, flushes it and only then renames it over the target.
 * Until the rename the target keeps its old content; were the flush to come later, a power cut
 * could leave the new name on data that never reached the disk.
 */
#include "programming/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ostra {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int error) {
    throw std::runtime_error("Cannot write " + path.string() + ": " + std::strerror(error));
}

}  // namespace

void WriteFileDurably(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        // A bare file name has no parent path, but the folder is opened by name further down.
        folder = ".";
    }
    // rename cannot cross file systems, so the temporary file lies beside the target. mkstemp
    // replaces the six X's in place.
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        Fail(path, errno);
    }
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is reported as EIO.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            unlink(temporary.c_str());
            Fail(path, error);
        }
        // write may take less than it was offered; the loop goes on with the rest.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        Fail(path, error);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept before unlink, which may change errno.
        const int error = errno;
        unlink(temporary.c_str());
        Fail(path, error);
    }
    // The rename itself is only durable once the folder is.
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
}

}  // namespace ostra
