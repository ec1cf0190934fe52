/*
 * Computes SHA-256 with Nettle, for a file together with its size or for bytes in memory. Both
 * ways run init, update and digest in that order and share the step to lowercase hex.
 */
#include "platform/FileDigest.h"

#include <nettle/sha2.h>

#include <array>
#include <fstream>

namespace ostra {

namespace {

std::string HexText(const std::array<uint8_t, SHA256_DIGEST_SIZE>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        // High half first: 0xA5 gives "a5".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace

std::optional<FileDigest> DigestFile(const std::filesystem::path& path) {
    std::error_code error;
    // A missing file ends here too, and a FIFO is turned away before opening it could block.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    sha256_ctx context;
    sha256_init(&context);
    FileDigest digest;
    std::array<char, 65536> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read may come up short and end the loop, yet its bytes count: 70000 bytes
        // arrive as 65536 and then 4464.
        const std::streamsize got = in.gcount();
        sha256_update(&context, static_cast<std::size_t>(got),
                      reinterpret_cast<const uint8_t*>(buffer.data()));
        digest.Size += static_cast<uint64_t>(got);
    }
    // The end of the file sets eof and fail but not bad, so this catches only a real read error.
    if (in.bad()) {
        return std::nullopt;
    }
    std::array<uint8_t, SHA256_DIGEST_SIZE> bytes;
    sha256_digest(&context, bytes.size(), bytes.data());
    digest.Sha256 = HexText(bytes);
    return digest;
}

std::string Sha256Text(std::string_view data) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    std::array<uint8_t, SHA256_DIGEST_SIZE> bytes;
    sha256_digest(&context, bytes.size(), bytes.data());
    return HexText(bytes);
}

}  // namespace ostra
