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

// The catalog a command works on, when it is a file; otherwise empty, with message set to
// "No catalog file at " and the places looked at. A mistyped --catalog is far likelier than a
// catalog meant to be empty.
std::string ExistingCatalogPath(const std::string& named, std::string& message);

}  // namespace ostra::cli
