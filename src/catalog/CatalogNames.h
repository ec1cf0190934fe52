#pragma once

#include <string>

namespace ostra::catalog {

// Numbers in section and key names are decimal without leading zeros.

inline constexpr int kMaxItems = 99;
inline constexpr int kMaxInfoLines = 99;
inline constexpr int kMaxChipVariants = 9;

inline constexpr const char* kConfirmationSection = "VERSION";

inline std::string ItemSection(int itemNumber) {
    return "ITEM_" + std::to_string(itemNumber);
}

inline std::string ItemInfoKey(const std::string& language, int line) {
    return "Info_" + language + "_" + std::to_string(line);
}

inline std::string ConfirmationKey(int line) {
    return "Info_" + std::to_string(line);
}

// prefix is one of "Processor_", "Fuse_Lo_", "Fuse_Hi_", "Fuse_Ex_", "Speed_".
inline std::string VariantKey(const std::string& prefix, int variant) {
    return prefix + std::to_string(variant);
}

}  // namespace ostra::catalog
