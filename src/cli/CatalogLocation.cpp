#include "cli/CatalogLocation.h"

#include <filesystem>
#include <system_error>

#include "catalog/CatalogPaths.h"

namespace ostra::cli {

std::string DefaultCatalogPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string folder = error ? std::string(".") : catalog::FolderOf(self.string());
    return catalog::CatalogPathForExecutable(folder + "/ostra");
}

std::string ChosenCatalogPath(const std::string& named) {
    return named.empty() ? DefaultCatalogPath() : named;
}

}  // namespace ostra::cli
