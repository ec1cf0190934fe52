#pragma once

#include <string>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/LocaleText.h"

namespace ostra::catalog {

// What the programming run gets for an item on the connected chip. Variant 0: no chip
// variant names the chip, and nothing is handed over. Otherwise every field is set, a
// missing key as the empty text, so that nothing of an earlier item survives.
struct ChipVariantChoice {
    int Variant = 0;
    std::string FlashFile;
    std::string FuseLo;
    std::string FuseHi;
    std::string FuseEx;
    std::string Speed;
};

// The highest m of 1 to 9 whose Processor_m names the chip without regard to case. An
// empty chip name (the query failed) matches only a Processor_m that is present but empty.
ChipVariantChoice ChooseVariant(const CatalogReader& catalog, const std::string& catalogFolder,
                                int itemNumber, const std::string& chipName,
                                const LocaleText& locale = LocaleText::FromEnvironment());

// One chip variant of an item as the catalog has it.
struct ChipVariantEntry {
    int Variant = 0;
    std::string Processor;
    std::string FuseLo;
    std::string FuseHi;
    std::string FuseEx;
    std::string Speed;
};

// The item's variants whose Processor_m is present, in the order of m.
std::vector<ChipVariantEntry> ReadChipVariants(const CatalogReader& catalog, int itemNumber);

}  // namespace ostra::catalog
