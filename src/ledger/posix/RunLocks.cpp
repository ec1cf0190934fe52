#include "ledger/posix/RunLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ledger/SerialLedger.h"
#include "platform/SystemErrorText.h"
#include "platform/Utf8Path.h"

namespace ostra::ledger {

namespace {

constexpr const char* kLockSuffix = ".lock";

[[noreturn]] void FailOn(const std::filesystem::path& path, const std::string& doing) {
    throw LedgerError("cannot " + doing + " " + Utf8FromPath(path) + ": " +
                      SystemErrorText(static_cast<uint32_t>(errno)));
}

// A run id as a file name: letters, digits, '-', '_' and '.' stay, every other byte is %XX.
std::string FileNameOf(const std::string& runId) {
    std::string name;
    for (unsigned char c : runId) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (plain && !(name.empty() && c == '.')) {
            name += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    return name + kLockSuffix;
}

// Whether the descriptor still is the file under that name: a lock on a file another process
// removed in the meantime protects nothing.
bool StillNamed(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

RunLocks::RunLocks(std::filesystem::path folder) : folder_(std::move(folder)) {
    struct stat parent {};
    if (stat(folder_.parent_path().c_str(), &parent) != 0) {
        FailOn(folder_.parent_path(), "read");
    }
    if (mkdir(folder_.c_str(), 0700) == 0) {
        // Whoever may use the ledger's folder may use the locks' folder.
        chmod(folder_.c_str(), parent.st_mode & 07770);
    } else if (errno != EEXIST) {
        FailOn(folder_, "make the folder");
    }
}

RunLocks::~RunLocks() {
    for (const auto& [runId, fd] : held_) {
        close(fd);
    }
}

std::filesystem::path RunLocks::FileOf(const std::string& runId) const {
    return folder_ / FileNameOf(runId);
}

void RunLocks::Hold(const std::string& runId) {
    if (held_.contains(runId)) {
        return;
    }
    const std::filesystem::path path = FileOf(runId);
    // RemoveEnded may remove the file between the open and the lock: then open it again.
    for (;;) {
        const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            FailOn(path, "make the run's lock file");
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            errno = error;
            if (error == EWOULDBLOCK) {
                throw LedgerError("run " + runId + " is already under way elsewhere");
            }
            FailOn(path, "lock");
        }
        if (StillNamed(fd, path)) {
            fchmod(fd, 0666);  // any user of the folder may test the lock
            held_.emplace(runId, fd);
            return;
        }
        close(fd);
    }
}

void RunLocks::Release(const std::string& runId) {
    const auto found = held_.find(runId);
    if (found == held_.end()) {
        return;
    }
    unlink(FileOf(runId).c_str());
    close(found->second);
    held_.erase(found);
}

bool RunLocks::Held(const std::string& runId) const {
    if (held_.contains(runId)) {
        return true;
    }
    const int fd = open(FileOf(runId).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;  // its run ended, or died and its file was removed
    }
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

void RunLocks::RemoveEnded() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != kLockSuffix) {
            continue;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Under the lock, nobody can be using the file: a run locks it before it counts.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path)) {
            unlink(path.c_str());
        }
        close(fd);
    }
}

}  // namespace ostra::ledger
