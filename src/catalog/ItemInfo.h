#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"

namespace ostra::catalog {

// The version signature search: the version text found in a firmware file by a pattern.
using VersionSearch =
    std::function<std::string(const std::string& fileName, const std::string& pattern)>;

// The version text of an item's firmware file, empty when there is no such file. A "+"
// in the fourth place of the pattern asks for the bootloader's version as well, found
// with "*" in that place.
std::string ItemVersionText(const CatalogReader& catalog, const std::string& catalogFolder,
                            int itemNumber, const VersionSearch& search);

// The item's info lines in a language ("en" or "ge"), in the order of their numbers.
std::vector<std::string> ItemInfoLines(const CatalogReader& catalog, int itemNumber,
                                       const std::string& language);

// The lines of the safety confirmation text.
std::vector<std::string> ConfirmationLines(const CatalogReader& catalog);

}  // namespace ostra::catalog
