#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ostra {

struct FileDigest {
    uint64_t Size = 0;
    std::string Sha256;  // 64 lower-case hexadecimal digits
};

// The size and SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<FileDigest> DigestFile(const std::filesystem::path& path);

}  // namespace ostra
