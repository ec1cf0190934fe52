#include "programming/VersionSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "programmer/FirmwareLoader.h"
#include "programmer/RavaRava.h"

namespace ostra {

namespace {

constexpr std::size_t kCompared = 5;
constexpr uint8_t kMarker = '*';

// The five compared pattern characters; zeros where the pattern is shorter, so that a
// four-character pattern meets its terminating zero and nothing beyond the text is read.
std::array<uint8_t, kCompared> PatternBytes(const std::string& pattern) {
    std::array<uint8_t, kCompared> bytes{};
    std::copy_n(pattern.begin(), std::min(pattern.size(), kCompared), bytes.begin());
    return bytes;
}

bool Fits(const uint8_t* c, const std::array<uint8_t, kCompared>& p) {
    return c[0] == p[0] && c[1] == p[1] && c[2] == p[2] && c[4] == p[4] &&
           (c[3] == kMarker) == (p[3] == kMarker);
}

}  // namespace

bool MatchVersion(const uint8_t* candidate, std::size_t available, const std::string& pattern) {
    return available >= kCompared && Fits(candidate, PatternBytes(pattern));
}

std::optional<std::size_t> FindVersionPosition(const uint8_t* image, std::size_t imageSize,
                                               int32_t size, const std::string& pattern) {
    if (size <= 0 || imageSize < kCompared) {
        return std::nullopt;
    }
    const std::array<uint8_t, kCompared> p = PatternBytes(pattern);
    // Positions whose five bytes would run past the image never fit.
    const std::size_t positions =
        std::min(static_cast<std::size_t>(size), imageSize - kCompared + 1);
    // The highest fitting position wins, so one pass from the top ends at the first fit.
    for (std::size_t i = positions; i-- > 0;) {
        if (Fits(image + i, p)) {
            return i;
        }
    }
    return std::nullopt;
}

std::string VersionTextAt(const uint8_t* image, std::size_t imageSize, std::size_t position) {
    const auto* text = reinterpret_cast<const char*>(image + position);
    const std::size_t rest = imageSize - position;
    const void* zero = std::memchr(text, 0, rest);
    return std::string(text, zero ? static_cast<const char*>(zero) - text : rest);
}

std::string FindVersion(const uint8_t* image, std::size_t imageSize, int32_t size,
                        const std::string& pattern) {
    const std::optional<std::size_t> position =
        FindVersionPosition(image, imageSize, size, pattern);
    return position ? VersionTextAt(image, imageSize, *position) : std::string();
}

std::string LoadFirmwareVersion(const std::string& fileName, const std::string& pattern) {
    auto link = std::make_unique<TRavaRava>();
    const int32_t size = link->LoadFlashFile(fileName);
    return FindVersion(link->FlashImage().data(), link->FlashImage().size(), size, pattern);
}

std::string GetFirmwareVersion(const std::string& fileName, const std::string& pattern) {
    try {
        return LoadFirmwareVersion(fileName, pattern);
    } catch (const EProgError&) {
        // A file that does not load has no version; the caller shows none.
    } catch (const FirmwareFileError&) {
    }
    return {};
}

}  // namespace ostra
