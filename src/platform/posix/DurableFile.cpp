#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace ostra {

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(const std::filesystem::path& path, int error) {
    throw std::runtime_error("Cannot write " + path.string() + ": " + std::strerror(error));
}

// The path with every symbolic link at its end followed; where a link points nowhere, the place
// it names.
std::filesystem::path FollowLinks(std::filesystem::path path) {
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        if (hops == kMaxLinks) {
            Fail(path, ELOOP);
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            Fail(path, error.value());
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
}

void WriteAll(int fd, const std::string& content, const std::filesystem::path& path) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(path, n < 0 ? errno : EIO);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A device or a FIFO: the bytes go to it as they are; there is nothing to replace.
void WriteInto(const std::filesystem::path& path, const std::string& content) {
    // O_NONBLOCK: a FIFO without a reader fails at once instead of hanging.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(path, errno);
    }
    try {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        WriteAll(fd, content, path);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0) {
        Fail(path, errno);
    }
}

// A fresh file beside path that nobody else can have opened.
int CreateTemporary(const std::filesystem::path& path, mode_t mode, std::string& name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (path.parent_path() /
                ("." + path.filename().string() + "." + std::to_string(random() % 1000000000u)))
                   .string();
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes content into a fresh file beside path and has it on disk; returns the file's name.
std::string WriteTemporary(const std::filesystem::path& path, const std::string& content,
                           mode_t mode, bool keepMode) {
    std::string temporary;
    const int fd = CreateTemporary(path, mode, temporary);
    if (fd < 0) {
        Fail(path, errno);
    }
    try {
        // An existing file keeps its permissions exactly; the umask plays no part in them.
        if (keepMode && fchmod(fd, mode) != 0) {
            Fail(path, errno);
        }
        WriteAll(fd, content, path);
        if (fsync(fd) != 0) {
            Fail(path, errno);
        }
    } catch (...) {
        close(fd);
        unlink(temporary.c_str());
        throw;
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        Fail(path, error);
    }
    return temporary;
}

// A new name or a rename is only durable once the folder is.
void SyncFolder(const std::filesystem::path& path) {
    const int folderFd = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
}

void Replace(const std::filesystem::path& path, const std::string& content, mode_t mode,
             bool keepMode) {
    const std::string temporary = WriteTemporary(path, content, mode, keepMode);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        Fail(path, error);
    }
    SyncFolder(path);
}

// For file systems without hard links (FAT): the name is taken exclusively and written in
// place. A crash on the way may leave the file short, never another file replaced.
bool CreateInPlace(const std::filesystem::path& path, const std::string& content, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        Fail(path, errno);
    }
    try {
        WriteAll(fd, content, path);
        if (fsync(fd) != 0) {
            Fail(path, errno);
        }
    } catch (...) {
        close(fd);
        unlink(path.c_str());
        throw;
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(path.c_str());
        Fail(path, error);
    }
    SyncFolder(path);
    return true;
}

}  // namespace

void WriteFileDurably(const std::filesystem::path& path, const std::string& content,
                      std::filesystem::perms newFilePermissions) {
    std::filesystem::path target = FollowLinks(path.has_parent_path() ? path : "." / path);
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            Fail(path, errno);
        }
        Replace(target, content, static_cast<mode_t>(newFilePermissions), false);
    } else if (S_ISREG(info.st_mode)) {
        Replace(target, content, info.st_mode & 07777, true);
    } else if (S_ISDIR(info.st_mode)) {
        Fail(path, EISDIR);
    } else {
        WriteInto(target, content);
    }
}

bool CreateNewFileDurably(const std::filesystem::path& given, const std::string& content,
                          std::filesystem::perms newFilePermissions) {
    const std::filesystem::path path = given.has_parent_path() ? given : "." / given;
    const auto mode = static_cast<mode_t>(newFilePermissions);
    const std::string temporary = WriteTemporary(path, content, mode, false);
    // link() never replaces: it fails with EEXIST when the name is taken, even by a dangling
    // symbolic link, and the file appears whole or not at all.
    if (link(temporary.c_str(), path.c_str()) == 0) {
        unlink(temporary.c_str());
        SyncFolder(path);
        return true;
    }
    const int error = errno;
    unlink(temporary.c_str());
    if (error == EEXIST) {
        return false;
    }
    // What link(2) says of a file system that has no hard links.
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
        return CreateInPlace(path, content, mode);
    }
    Fail(path, error);
}

}  // namespace ostra
