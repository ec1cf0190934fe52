#pragma once

#include <string>

#include "catalog/CatalogSearch.h"

namespace ostra::cli {

// The GUI's catalog beside the program: ostra.INI beside the ostra executable, which lies beside
// this tool.
std::string DefaultCatalogPath();

// The catalog a command works on: the one named, or else the one the GUI would open.
catalog::CatalogChoice ChosenCatalog(const std::string& named);
std::string ChosenCatalogPath(const std::string& named);

// Where the catalog was looked for, for a message when none was found.
std::string CatalogPlacesText(const std::string& named);

}  // namespace ostra::cli
