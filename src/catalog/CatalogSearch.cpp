#include "catalog/CatalogSearch.h"

#include <cstdlib>
#include <filesystem>

#include "catalog/CatalogPaths.h"

// Set by the build from the install folders: where the installed demo lies, seen from the
// folder of the programs. Relative, so that an unpacked package works wherever it is moved.
#ifndef OSTRA_INSTALLED_DEMO_FROM_PROGRAM
#define OSTRA_INSTALLED_DEMO_FROM_PROGRAM "../share/ostra/demo"
#endif

namespace ostra::catalog {

namespace {

constexpr const char* kCatalogName = "ostra.INI";

std::string Normal(const std::filesystem::path& path) {
    return path.lexically_normal().string();
}

}  // namespace

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram, const char* xdgDataHome,
                               const char* home) {
    std::filesystem::path dataHome;
    if (xdgDataHome != nullptr && *xdgDataHome == '/') {
        dataHome = xdgDataHome;
    } else if (home != nullptr && *home != '\0') {
        dataHome = std::filesystem::path(home) / ".local" / "share";
    }
    const std::filesystem::path programFolder = FolderOf(besideProgram);
    return CatalogPlaces{
        besideProgram,
        dataHome.empty() ? std::string() : Normal(dataHome / "ostra" / kCatalogName),
        Normal(programFolder / OSTRA_INSTALLED_DEMO_FROM_PROGRAM / kCatalogName),
    };
}

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram) {
    return CatalogPlacesFor(besideProgram, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

CatalogChoice ChooseCatalog(const std::string& named, const CatalogPlaces& places) {
    if (!named.empty()) {
        return {named, CatalogSource::kNamed};
    }
    const CatalogChoice candidates[] = {
        {places.BesideProgram, CatalogSource::kBesideProgram},
        {places.UserData, CatalogSource::kUserData},
        {places.InstalledDemo, CatalogSource::kInstalledDemo},
    };
    for (const CatalogChoice& candidate : candidates) {
        if (!candidate.Path.empty() && IsExistingFile(candidate.Path)) {
            return candidate;
        }
    }
    return {places.BesideProgram, CatalogSource::kBesideProgram};
}

}  // namespace ostra::catalog
