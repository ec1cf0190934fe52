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

std::string ItemVersionText(const CatalogReader& catalog, const std::string& catalogFolder,
                            int itemNumber, const VersionSearch& search) {
    const std::string section = ItemSection(itemNumber);
    const std::string firmware = FirmwarePath(catalogFolder, catalog.Read(section, "Firmware"));
    if (!IsExistingFile(firmware)) {
        return {};
    }
    std::string pattern = catalog.Read(section, "Version");
    std::string text = search(firmware, pattern);
    if (pattern.size() >= 4 && pattern[3] == '+') {
        pattern[3] = '*';
        text += ", Bootloader Version: " + search(firmware, pattern);
    }
    return text;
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
