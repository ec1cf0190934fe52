#include "platform/NetworkFileSystem.h"

#include <sys/vfs.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "platform/SystemErrorText.h"

namespace ostra {

namespace {

// The f_type magic numbers of linux/magic.h for file systems served over the network.
struct NetworkKind {
    uint32_t Magic;
    const char* Name;
};
// FUSE (0x65735546) is left alone: sshfs and a local FUSE file system look the same.
constexpr NetworkKind kNetworkKinds[] = {
    {0x6969u, "NFS"},     {0x517Bu, "SMB"},     {0xFF534D42u, "SMB/CIFS"}, {0xFE534D42u, "SMB2"},
    {0x5346414Fu, "AFS"}, {0x6B414653u, "AFS"}, {0x00C36400u, "CEPH"},
};

}  // namespace

std::optional<std::string> NetworkFileSystemName(const std::filesystem::path& folder) {
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) {
        throw std::runtime_error(folder.string() + ": " + SystemErrorText(errno));
    }
    const auto magic = static_cast<uint32_t>(info.f_type);
    for (const NetworkKind& kind : kNetworkKinds) {
        if (kind.Magic == magic) {
            return kind.Name;
        }
    }
    return std::nullopt;
}

}  // namespace ostra
