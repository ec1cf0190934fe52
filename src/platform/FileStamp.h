#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostra {

// What tells one state of a file from another without reading it.
struct FileStamp {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path);

// Whether the file was changed so recently that a further edit within the same tick of the
// file system's clock could leave the stamp as it is. nowNs: the real-time clock.
bool MayChangeUnseen(const FileStamp& stamp, std::int64_t nowNs);
bool MayChangeUnseen(const FileStamp& stamp);

}  // namespace ostra
