#include "programmer/FirmwareLoader.h"

#include <algorithm>
#include <string_view>

#include "platform/FirmwareFile.h"
#include "programmer/AsciiText.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"

namespace ostra {

namespace {

// Far above any HEX text of a 256 KiB image (about 3.4 MB even in one-byte records); a larger
// file is not firmware and is not worth holding in memory.
constexpr std::size_t kMaxHexFileSize = 64u << 20;

}  // namespace

namespace {

std::string ReadAll(FirmwareFile& file) {
    if (file.Size() > kMaxHexFileSize) {
        file.Fail("read", "too large for a firmware file");
    }
    // One byte more than the size so that a file that has grown is noticed.
    std::string text(file.Size() + 1, '\0');
    std::size_t used = file.Read(text.data(), text.size());
    while (used == text.size()) {
        if (text.size() > kMaxHexFileSize) {
            file.Fail("read", "too large for a firmware file");
        }
        text.resize(text.size() * 2);
        used += file.Read(text.data() + used, text.size() - used);
    }
    text.resize(used);
    return text;
}

std::size_t Capacity(int32_t capacity) {
    return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

}  // namespace

bool IsBinFileName(const std::string& fileName) {
    // The extension runs from the last dot; a path separator inside it could never spell
    // ".bin", so a case-blind look at the end of the name decides.
    return EndsWithIgnoringAsciiCase(fileName, ".bin");
}

int32_t LoadHexFile(const std::string& fileName, uint8_t* destination, int32_t capacity,
                    uint8_t* covered) {
    return ParseIntelHex(ReadFirmwareFile(fileName), destination, capacity, covered);
}

int32_t LoadBinFile(const std::string& fileName, uint8_t* destination, int32_t capacity) {
    FirmwareFile file(fileName);
    const std::size_t limit = Capacity(capacity);
    std::fill_n(destination, limit, uint8_t{0xFF});
    return static_cast<int32_t>(file.Read(destination, limit));
}

std::string ReadFirmwareFile(const std::string& fileName) {
    FirmwareFile file(fileName);
    return ReadAll(file);
}

int32_t LoadFirmwareBytes(const std::string& fileName, std::string_view bytes, uint8_t* destination,
                          int32_t capacity) {
    if (!IsBinFileName(fileName)) {
        return ParseIntelHex(bytes, destination, capacity);
    }
    const std::size_t limit = Capacity(capacity);
    std::fill_n(destination, limit, uint8_t{0xFF});
    const std::size_t copied = std::min(bytes.size(), limit);
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), copied, destination);
    return static_cast<int32_t>(copied);
}

int32_t TRavaRava::LoadFlashBytes(const std::string& fileName, std::string_view bytes) {
    return LoadFirmwareBytes(fileName, bytes, flashImage_.data(), kFlashImageSize);
}

int32_t TRavaRava::LoadFlashFile(const std::string& fileName) {
    if (IsBinFileName(fileName)) {
        return LoadBinFile(fileName, flashImage_.data(), kFlashImageSize);
    }
    return LoadHexFile(fileName, flashImage_.data(), kFlashImageSize);
}

}  // namespace ostra
