#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostra {

// The kind of network file system that holds the folder ("NFS", "SMB/CIFS", …), or none when
// it is local or its kind cannot be told (FUSE file systems say nothing of where they live).
// Files that need a lock that other machines honour, or writes that are on disk when the call
// returns, must not live on one. Throws std::runtime_error when the folder cannot be examined.
std::optional<std::string> NetworkFileSystemName(const std::filesystem::path& folder);

}  // namespace ostra
