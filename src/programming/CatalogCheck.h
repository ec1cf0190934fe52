#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostra {

// One thing in a catalog that the program would show wrongly, refuse or never show.
struct CatalogProblem {
    int Line = 0;         // in the catalog file, from 1; 0 for the file as a whole
    std::string Section;  // as the file writes it, e.g. ITEM_4; empty for the file as a whole
    std::string Key;      // as the program asks for it, e.g. Firmware; empty for a whole section
    std::string Message;
};

// An item's firmware file as the check read it.
struct ItemFirmwareDigest {
    int Item = 0;
    std::string File;                   // the full path
    std::optional<std::string> Sha256;  // of the file's bytes; none when it cannot be read
    std::string CatalogSha256;          // the item's SHA256, empty when it has none
};

struct CatalogCheck {
    int Items = 0;                         // the items the program shows, production ones included
    std::vector<CatalogProblem> Problems;  // in the order of their lines
    std::vector<ItemFirmwareDigest> Firmware;  // the items' firmware files, in item order
};

// Reads the catalog as the program does and looks at everything the program will use: each
// item's firmware file (there, readable, with data, within the flash of every variant's chip,
// holding the version texts, matching its SHA256), its picture, homepage, chip variants with
// their fuse and timing texts, its serial layout (readable, inside one block of every variant's
// EEPROM, the same series as every other item that names it), and sections or keys that the
// program never reads. The catalog file must exist; its Firmware and Images folders lie beside
// it.
CatalogCheck CheckCatalog(const std::string& catalogPath);

}  // namespace ostra
