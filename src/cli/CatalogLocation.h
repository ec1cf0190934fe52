#pragma once

#include <string>

namespace ostra::cli {

// The GUI's catalog: ostra.INI beside the ostra executable, which lies beside this tool.
std::string DefaultCatalogPath();

// The catalog a command works on: the one named, or else the GUI's.
std::string ChosenCatalogPath(const std::string& named);

}  // namespace ostra::cli
