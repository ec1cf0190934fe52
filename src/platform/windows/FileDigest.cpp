#include <windows.h>

// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <array>
#include <fstream>

#include "platform/FileDigest.h"

namespace ostra {

// Debian has no MinGW build of Nettle; Windows brings SHA-256 itself (CNG).
std::optional<FileDigest> DigestFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        return std::nullopt;
    }
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        return std::nullopt;
    }
    FileDigest digest;
    std::array<char, 65536> buffer;
    bool hashed = true;
    while (in && hashed) {
        in.read(buffer.data(), buffer.size());
        const std::streamsize got = in.gcount();
        hashed = BCryptHashData(hash, reinterpret_cast<PUCHAR>(buffer.data()),
                                static_cast<ULONG>(got), 0) == 0;
        digest.Size += static_cast<uint64_t>(got);
    }
    std::array<uint8_t, 32> bytes{};
    hashed = hashed && !in.bad() && BCryptFinishHash(hash, bytes.data(), bytes.size(), 0) == 0;
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!hashed) {
        return std::nullopt;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const uint8_t byte : bytes) {
        digest.Sha256 += kDigits[byte >> 4];
        digest.Sha256 += kDigits[byte & 0x0F];
    }
    return digest;
}

}  // namespace ostra
