/*
 * Reads a file's identity, size and times from one open handle into a FileStamp, with times in
 * nanoseconds since 1970. Whatever is not a readable file on disk gives a default stamp instead of
 * an error. MayChangeUnseen supplies the present time on the same scale to the overload that
 * decides.
 */
#include <windows.h>

#include <exception>

#include "platform/FileStamp.h"
#include "platform/Utf8Path.h"

namespace ostra {

namespace {

// Windows counts 100 ns ticks since 1601; the stamps count nanoseconds since 1970.
constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

// One second is 10,000,000 ticks and becomes 1,000,000,000 ns; times before 1970 come out
// negative.
std::int64_t Nanoseconds(std::int64_t ticks) {
    return (ticks - kTicksFrom1601To1970) * 100;
}

std::int64_t Nanoseconds(const FILETIME& time) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return Nanoseconds(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

class QueryHandle {
  public:
    // Asking only for attributes and sharing everything lets other programs go on reading,
    // writing, renaming or deleting the file.
    explicit QueryHandle(const std::wstring& path)
        : handle_(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr)) {}
    ~QueryHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    QueryHandle(const QueryHandle&) = delete;
    QueryHandle& operator=(const QueryHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

FileStamp StampOf(const std::string& path) {
    std::wstring wide;
    try {
        wide = PathFromUtf8(path).wstring();
    } catch (const std::exception&) {
        // A path that cannot be converted is treated like a missing file.
        return {};
    }
    QueryHandle file(wide);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || ::GetFileType(file.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    FileStamp stamp;
    stamp.Exists = true;
    stamp.Device = info.dwVolumeSerialNumber;
    // The index identifies the file only within its volume, hence Device beside it.
    stamp.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                           info.nFileSizeLow);
    stamp.ModifiedNs = Nanoseconds(info.ftLastWriteTime);
    FILE_BASIC_INFO basic{};
    // ChangeTime also moves when only attributes change, which the last write time does not show.
    // Where the query fails, the write time stands in.
    stamp.ChangedNs =
        ::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)
            ? Nanoseconds(basic.ChangeTime.QuadPart)
            : stamp.ModifiedNs;
    return stamp;
}

bool MayChangeUnseen(const FileStamp& stamp) {
    // The precise clock is used because the ordinary system time advances in steps of milliseconds
    // and can lag behind.
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return MayChangeUnseen(stamp, Nanoseconds(now));
}

}  // namespace ostra
