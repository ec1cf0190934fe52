/*
 * Lists the places where a catalog may lie and picks one of them. The CatalogPlacesFor overloads
 * differ in how they find the user's folder, and all end in the one that takes it as a path.
 * ChooseCatalog then tries the resulting places in order. An empty path stands for a place that
 * does not apply and is skipped.
 */
#include "catalog/CatalogSearch.h"

#include <filesystem>

#include "catalog/CatalogPaths.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"

// Set by the build from the install folders: where the installed demo lies, seen from the
// folder of the programs. Relative, so that an unpacked package works wherever it is moved.
// Empty where no package installs one.
#ifndef OSTRA_INSTALLED_DEMO_FROM_PROGRAM
#define OSTRA_INSTALLED_DEMO_FROM_PROGRAM "../share/ostra/demo"
#endif

namespace ostra::catalog {

namespace {

constexpr const char* kCatalogName = "ostra.INI";

// Works on the text alone, so the path need not exist.
std::string Normal(const std::filesystem::path& path) {
    return Utf8FromPath(path.lexically_normal());
}

}  // namespace

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram,
                               const std::filesystem::path& userFolder) {
    const std::filesystem::path programFolder = PathFromUtf8(FolderOf(besideProgram));
    // With the default value, a catalog at /opt/x/bin/ostra.INI leads to
    // /opt/x/bin/../share/ostra/demo/ostra.INI, which Normal shortens to
    // /opt/x/share/ostra/demo/ostra.INI.
    const std::string installedDemo = OSTRA_INSTALLED_DEMO_FROM_PROGRAM;
    return CatalogPlaces{
        besideProgram,
        userFolder.empty() ? std::string() : Normal(userFolder / kCatalogName),
        installedDemo.empty() ? std::string()
                              : Normal(programFolder / PathFromUtf8(installedDemo) / kCatalogName),
    };
}

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram, const char* xdgDataHome,
                               const char* home) {
    const std::filesystem::path dataHome = XdgBaseFolder(xdgDataHome, home, ".local/share");
    // An empty folder must stay empty; joined with a name it would become a relative path into the
    // current folder.
    return CatalogPlacesFor(besideProgram, dataHome.empty() ? dataHome : dataHome / "ostra");
}

CatalogPlaces CatalogPlacesFor(const std::string& besideProgram) {
    return CatalogPlacesFor(besideProgram, UserDataFolder());
}

bool LooksForInstalledDemo() {
    return !std::string(OSTRA_INSTALLED_DEMO_FROM_PROGRAM).empty();
}

CatalogChoice ChooseCatalog(const std::string& named, const CatalogPlaces& places) {
    // Not checked for existence: a mistyped name stays the choice instead of quietly giving way to
    // another catalog.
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
