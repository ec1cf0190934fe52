/*
 * Reduces a file's stat record to a stamp of identity, size and times in nanoseconds, and hands
 * the current time on the same scale to the overload that judges a stamp.
 */
#include <sys/stat.h>

#include <ctime>

#include "platform/FileStamp.h"

namespace ostra {

namespace {

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    // A missing file, a folder and a device all give the default stamp; a symbolic link is
    // followed.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    FileStamp stamp;
    stamp.Exists = true;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.ModifiedNs = Nanoseconds(info.st_mtim);
    stamp.ChangedNs = Nanoseconds(info.st_ctim);
    return stamp;
}

bool MayChangeUnseen(const FileStamp& stamp) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return MayChangeUnseen(stamp, Nanoseconds(now));
}

}  // namespace ostra
