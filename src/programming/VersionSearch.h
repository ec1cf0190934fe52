#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ostra {

// True when the five bytes at candidate fit the version pattern: characters 1, 2, 3 and 5
// equal, and character 4 either "*" in both or "*" in neither. A pattern shorter than five
// characters stands for zeros in the missing places. Fewer than five available bytes never fit.
bool MatchVersion(const uint8_t* candidate, std::size_t available, const std::string& pattern);

// The text, up to the next zero byte or the image's end, at the highest of the first size
// positions of the image that fits the pattern; empty when none fits. Reads nothing past
// imageSize.
std::string FindVersion(const uint8_t* image, std::size_t imageSize, int32_t size,
                        const std::string& pattern);

// The highest of the first size positions of the image that fits the pattern; none when no
// position fits. Reads nothing past imageSize.
std::optional<std::size_t> FindVersionPosition(const uint8_t* image, std::size_t imageSize,
                                               int32_t size, const std::string& pattern);

// The text at a position: its bytes up to the next zero byte or the image's end.
std::string VersionTextAt(const uint8_t* image, std::size_t imageSize, std::size_t position);

// The version text in a firmware file; empty when it holds no fitting text. A file that cannot
// be loaded raises what the loader raised (EProgError, FirmwareFileError).
std::string LoadFirmwareVersion(const std::string& fileName, const std::string& pattern);

// The same for the windows: empty also when the file is missing or cannot be loaded.
std::string GetFirmwareVersion(const std::string& fileName, const std::string& pattern);

}  // namespace ostra
