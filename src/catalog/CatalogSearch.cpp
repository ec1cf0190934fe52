#include "catalog/CatalogSearch.h"

#include <filesystem>

#include "catalog/CatalogPaths.h"
#include "platform/UserFolders.h"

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

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram,
                               const std::filesystem::path& userFolder) {
    const std::filesystem::path programFolder = FolderOf(besideProgram);
    return CatalogPlaces{
        besideProgram,
        userFolder.empty() ? std::string() : Normal(userFolder / kCatalogName),
        Normal(programFolder / OSTRA_INSTALLED_DEMO_FROM_PROGRAM / kCatalogName),
    };
}

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram, const char* xdgDataHome,
                               const char* home) {
    const std::filesystem::path dataHome = XdgBaseFolder(xdgDataHome, home, ".local/share");
    return CatalogPlacesFor(besideProgram, dataHome.empty() ? dataHome : dataHome / "ostra");
}

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram) {
    return CatalogPlacesFor(besideProgram, UserDataFolder());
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
