#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"

namespace ostra::catalog {

// The version signature search: the version text found in a firmware file by a pattern.
using VersionSearch =
    std::function<std::string(const std::string& fileName, const std::string& pattern)>;

// The patterns an item's version text is searched with: its own, and with a "+" in the fourth
// place also the bootloader's, which has "*" there.
std::vector<std::string> VersionPartPatterns(const std::string& pattern);

// The texts found with those patterns, joined as the info panel shows them.
std::string JoinVersionParts(const std::vector<std::string>& texts);

// The version text of an item's firmware file, empty when there is no such file. A "+"
// in the fourth place of the pattern asks for the bootloader's version as well, found
// with "*" in that place.
std::string ItemVersionText(const CatalogReader& catalog, const std::string& catalogFolder,
                            int itemNumber, const VersionSearch& search);

// What an item names for its firmware: the file's path and the version pattern.
struct ItemFirmware {
    std::string Path;
    std::string Pattern;
};
ItemFirmware ReadItemFirmware(const CatalogReader& catalog, const std::string& catalogFolder,
                              int itemNumber);

// The item's info lines in a language ("en" or "ge"), in the order of their numbers.
std::vector<std::string> ItemInfoLines(const CatalogReader& catalog, int itemNumber,
                                       const std::string& language);

// The lines of the safety confirmation text.
std::vector<std::string> ConfirmationLines(const CatalogReader& catalog);

}  // namespace ostra::catalog
