#pragma once

#include <string>

#include "catalog/CatalogReader.h"
#include "catalog/LocaleText.h"
#include "programming/RecordedRun.h"

namespace ostra {

// A catalog item's run on the connected chip, as "Update Firmware" prepares it. Variant 0: no
// chip variant names the chip, and nothing else is set.
struct ItemRun {
    int Variant = 0;
    RunParameters Parameters;
    RunOrigin Origin;
};

// The run of item itemNumber on the chip the query named (empty when the query failed): the
// highest variant whose Processor_m names the chip, its fuse and timing texts, the item's
// firmware file with its SHA256 (the run checks the file's bytes against it before it opens the
// port), and what the run's record says of the item. program is "ostra" or "ostra-cli".
ItemRun PrepareItemRun(const catalog::CatalogReader& catalog, const std::string& catalogFolder,
                       int itemNumber, const std::string& chipName, const std::string& portName,
                       const std::string& program,
                       const catalog::LocaleText& locale = catalog::LocaleText::FromEnvironment());

}  // namespace ostra
