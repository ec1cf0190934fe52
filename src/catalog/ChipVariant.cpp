/*
 * Reads the numbered chip variants of one catalog item, either to pick the one for a connected
 * chip or to list them. Both functions go through the same numbers and let the presence of
 * Processor_m decide whether variant m exists, then take the fuse and speed keys with the same m.
 * Neither keeps anything between calls.
 */
#include "catalog/ChipVariant.h"

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"

namespace ostra::catalog {

ChipVariantChoice ChooseVariant(const CatalogReader& catalog, const std::string& catalogFolder,
                                int itemNumber, const std::string& chipName,
                                const LocaleText& locale) {
    const std::string section = ItemSection(itemNumber);
    ChipVariantChoice choice;
    const std::string flashFile = FirmwarePath(catalogFolder, catalog.Read(section, "Firmware"));
    for (int m = 1; m <= kMaxChipVariants; ++m) {
        const std::string key = VariantKey("Processor_", m);
        if (catalog.Present(section, key) &&
            locale.EqualIgnoringCase(catalog.Read(section, key), chipName)) {
            // The search goes on after a match, so a later variant replaces an earlier one: with
            // Processor_2 and Processor_5 both naming the chip, Variant ends as 5.
            choice.Variant = m;
        }
    }
    // Returning here leaves FlashFile empty too, although the item's path is already worked out.
    if (choice.Variant == 0) {
        return choice;
    }
    choice.FlashFile = flashFile;
    choice.FuseLo = catalog.Read(section, VariantKey("Fuse_Lo_", choice.Variant));
    choice.FuseHi = catalog.Read(section, VariantKey("Fuse_Hi_", choice.Variant));
    choice.FuseEx = catalog.Read(section, VariantKey("Fuse_Ex_", choice.Variant));
    choice.Speed = catalog.Read(section, VariantKey("Speed_", choice.Variant));
    return choice;
}

std::vector<ChipVariantEntry> ReadChipVariants(const CatalogReader& catalog, int itemNumber) {
    const std::string section = ItemSection(itemNumber);
    std::vector<ChipVariantEntry> variants;
    for (int m = 1; m <= kMaxChipVariants; ++m) {
        // Gaps are skipped, not filled: with only Processor_1 and Processor_3 present the list has
        // two entries, numbered 1 and 3, so an index does not give the variant.
        if (!catalog.Present(section, VariantKey("Processor_", m))) {
            continue;
        }
        variants.push_back(ChipVariantEntry{m, catalog.Read(section, VariantKey("Processor_", m)),
                                            catalog.Read(section, VariantKey("Fuse_Lo_", m)),
                                            catalog.Read(section, VariantKey("Fuse_Hi_", m)),
                                            catalog.Read(section, VariantKey("Fuse_Ex_", m)),
                                            catalog.Read(section, VariantKey("Speed_", m))});
    }
    return variants;
}

}  // namespace ostra::catalog
