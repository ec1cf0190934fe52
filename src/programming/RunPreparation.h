#pragma once

#include <optional>
#include <string>
#include <variant>

#include "catalog/CatalogReader.h"
#include "catalog/LocaleText.h"
#include "programming/RunRequest.h"

namespace ostra {

// A firmware file with the fuse and timing texts given for it (empty: leave alone / keep 100).
struct FirmwareSource {
    std::string FlashFile;
    std::string FuseLo, FuseHi, FuseEx, Speed;
};

// A catalog item for the chip the query named (empty when the query failed). The catalog is
// the one the operation opened; nothing of it is kept beyond the request.
struct CatalogItemSource {
    const catalog::CatalogReader& Catalog;
    std::string CatalogFolder;
    int Item = 0;
    std::string Chip;
    // Compares chip names; runs side by side share one made before their threads start.
    const catalog::LocaleText& Locale;
};

using RunSource = std::variant<FirmwareSource, CatalogItemSource>;

// What every run is told besides its source.
struct RunSettings {
    std::string PortName;
    std::string Program;  // "ostra" or "ostra-cli"
    bool VerifyFuses = false;
    std::string EepromFrom;
    bool OfferUnrestoredBackup = true;
    // A board whose serial layout holds damaged bytes gets a new number (one port only).
    bool NewSerial = false;
    // The station's name for the run's record; empty: the host name.
    std::string Station = {};
};

// The one way to a run: the request for a firmware file, or for an item on the connected chip
// as "Update Firmware" prepares it (the highest variant whose Processor_m names the chip, its
// fuse and timing texts, the item's firmware file with its SHA256, its name and version
// pattern, its serial layout). Nothing for an item none of whose variants names the chip. Throws
// catalog::SerialLayoutError for an item whose serial layout cannot be used.
std::optional<RunRequest> PrepareRun(const RunSource& source, const RunSettings& settings);

}  // namespace ostra
