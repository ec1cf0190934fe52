#include <windows.h>

// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <array>
#include <fstream>

#include "platform/FileDigest.h"

namespace ostra {

namespace {

// Debian has no MinGW build of Nettle; Windows brings SHA-256 itself (CNG).
class Sha256Hash {
  public:
    Sha256Hash() {
        ok_ = BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
              BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0) == 0;
    }
    ~Sha256Hash() {
        if (hash_ != nullptr) {
            BCryptDestroyHash(hash_);
        }
        if (algorithm_ != nullptr) {
            BCryptCloseAlgorithmProvider(algorithm_, 0);
        }
    }
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    // Data is handed to CNG in pieces it can count (ULONG).
    void Add(const char* data, std::size_t size) {
        constexpr std::size_t kPiece = 1u << 30;
        while (ok_ && size > 0) {
            const std::size_t piece = size < kPiece ? size : kPiece;
            ok_ = BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(data)),
                                 static_cast<ULONG>(piece), 0) == 0;
            data += piece;
            size -= piece;
        }
    }

    // The digest in hexadecimal; nothing when CNG failed on the way.
    std::optional<std::string> Finish() {
        std::array<uint8_t, 32> bytes{};
        if (!ok_ || BCryptFinishHash(hash_, bytes.data(), bytes.size(), 0) != 0) {
            return std::nullopt;
        }
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string text;
        for (const uint8_t byte : bytes) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
        }
        return text;
    }

    void Fail() { ok_ = false; }

  private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool ok_ = false;
};

}  // namespace

std::optional<FileDigest> DigestFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Sha256Hash hash;
    FileDigest digest;
    std::array<char, 65536> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        const std::streamsize got = in.gcount();
        hash.Add(buffer.data(), static_cast<std::size_t>(got));
        digest.Size += static_cast<uint64_t>(got);
    }
    if (in.bad()) {
        hash.Fail();
    }
    const std::optional<std::string> text = hash.Finish();
    if (!text) {
        return std::nullopt;
    }
    digest.Sha256 = *text;
    return digest;
}

std::string Sha256Text(std::string_view data) {
    Sha256Hash hash;
    hash.Add(data.data(), data.size());
    // CNG's SHA-256 does not fail on a running system; should it, no digest matches this text.
    return hash.Finish().value_or(std::string());
}

}  // namespace ostra
