#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostra {

// File names are UTF-8 text inside the program. These are the two ends of the road to the
// system's own form (the same bytes on POSIX, UTF-16 on Windows).
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace ostra
