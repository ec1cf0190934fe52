#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostra {

struct FileDigest {
    uint64_t Size = 0;
    std::string Sha256;  // 64 lower-case hexadecimal digits
};

// The size and SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<FileDigest> DigestFile(const std::filesystem::path& path);

// The SHA-256 of bytes already in memory, as 64 lower-case hexadecimal digits.
std::string Sha256Text(std::string_view bytes);

}  // namespace ostra
