/*
 * Gathers the texts shown for a catalog item: its firmware's version, its info lines and the
 * confirmation text. The version text comes from the firmware file itself, by turning the item's
 * pattern into one or two searches and joining the results in the same order. The line texts come
 * from numbered catalog keys, collected by one shared helper that differs only in how a key is
 * formed.
 */
#include "catalog/ItemInfo.h"

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"

namespace ostra::catalog {

namespace {

std::vector<std::string> PresentLines(const CatalogReader& catalog, const std::string& section,
                                      const std::function<std::string(int)>& keyOfLine) {
    std::vector<std::string> lines;
    for (int k = 1; k <= kMaxInfoLines; ++k) {
        const std::string key = keyOfLine(k);
        if (catalog.Present(section, key)) {
            lines.push_back(catalog.Read(section, key));
        }
    }
    return lines;
}

}  // namespace

std::vector<std::string> VersionPartPatterns(const std::string& pattern) {
    // The length test guards the access to the fourth character. "1.2+5" gives "1.2+5" and
    // "1.2*5", in the order JoinVersionParts relies on.
    if (pattern.size() >= 4 && pattern[3] == '+') {
        std::string bootloader = pattern;
        bootloader[3] = '*';
        return {pattern, bootloader};
    }
    return {pattern};
}

std::string JoinVersionParts(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Only the first text goes unlabelled: "1.20" and "1.05" become "1.20, Bootloader Version:
        // 1.05". An empty second text still gets its label.
        joined += (i == 0 ? "" : ", Bootloader Version: ") + texts[i];
    }
    return joined;
}

std::string ItemVersionText(const CatalogReader& catalog, const std::string& catalogFolder,
                            int itemNumber, const VersionSearch& search) {
    const std::string section = ItemSection(itemNumber);
    const std::string firmware = FirmwarePath(catalogFolder, catalog.Read(section, "Firmware"));
    if (!IsExistingFile(firmware)) {
        return {};
    }
    std::vector<std::string> texts;
    for (const std::string& pattern : VersionPartPatterns(catalog.Read(section, "Version"))) {
        texts.push_back(search(firmware, pattern));
    }
    return JoinVersionParts(texts);
}

ItemFirmware ReadItemFirmware(const CatalogReader& catalog, const std::string& catalogFolder,
                              int itemNumber) {
    const std::string section = ItemSection(itemNumber);
    // The path is handed over without a check that the file exists, unlike in ItemVersionText.
    return {FirmwarePath(catalogFolder, catalog.Read(section, "Firmware")),
            catalog.Read(section, "Version")};
}

std::vector<std::string> ItemInfoLines(const CatalogReader& catalog, int itemNumber,
                                       const std::string& language) {
    return PresentLines(catalog, ItemSection(itemNumber),
                        [&](int k) { return ItemInfoKey(language, k); });
}

std::vector<std::string> ConfirmationLines(const CatalogReader& catalog) {
    return PresentLines(catalog, kConfirmationSection, ConfirmationKey);
}

}  // namespace ostra::catalog
