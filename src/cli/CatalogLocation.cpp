#include "cli/CatalogLocation.h"

#include "catalog/CatalogPaths.h"
#include "cli/Console.h"

namespace ostra::cli {

std::string DefaultCatalogPath() {
    const std::string self = ExecutablePath();
    const std::string folder = self.empty() ? std::string(".") : catalog::FolderOf(self);
    return catalog::CatalogPathForExecutable(folder + "/ostra");
}

std::string ChosenCatalogPath(const std::string& named) {
    return named.empty() ? DefaultCatalogPath() : named;
}

}  // namespace ostra::cli
