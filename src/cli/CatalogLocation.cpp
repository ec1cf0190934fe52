/*
 * Decides which catalog file a command uses. A path given by the user is taken alone, with no
 * other places to fall back on; otherwise the candidates are derived from this tool's own
 * location. ExistingCatalogPath builds on the rest, adding the test that the file is there and the
 * message when it is not.
 */
#include "cli/CatalogLocation.h"

#include <filesystem>

#include "catalog/CatalogPaths.h"
#include "platform/Console.h"
#include "platform/Utf8Path.h"

namespace ostra::cli {

std::string DefaultCatalogPath() {
    // When the executable's path cannot be found, the current directory stands in for its folder,
    // giving "./ostra" as the program path.
    const std::string self = ExecutablePath();
    const std::string folder = self.empty() ? std::string(".") : catalog::FolderOf(self);
    return catalog::CatalogPathForExecutable(folder + "/ostra");
}

catalog::CatalogChoice ChosenCatalog(const std::string& named) {
    if (!named.empty()) {
        return catalog::ChooseCatalog(named, {});
    }
    return catalog::ChooseCatalog(named, catalog::CatalogPlacesFor(DefaultCatalogPath()));
}

std::string ChosenCatalogPath(const std::string& named) {
    return ChosenCatalog(named).Path;
}

std::string CatalogPlacesText(const std::string& named) {
    if (!named.empty()) {
        return named;
    }
    const catalog::CatalogPlaces places = catalog::CatalogPlacesFor(DefaultCatalogPath());
    // In the system's own spelling: the program's path comes with forward slashes on Windows.
    const auto shown = [](const std::string& place) {
        return Utf8FromPath(PathFromUtf8(place).make_preferred());
    };
    std::string text = shown(places.BesideProgram);
    // Places that do not apply are empty and are skipped, so no stray commas appear.
    for (const std::string& place : {places.UserData, places.InstalledDemo}) {
        if (!place.empty()) {
            text += ", " + shown(place);
        }
    }
    return text;
}

std::string ExistingCatalogPath(const std::string& named, std::string& message) {
    std::string path = ChosenCatalogPath(named);
    if (catalog::IsExistingFile(path)) {
        return path;
    }
    message = "No catalog file at " + CatalogPlacesText(named);
    return {};
}

}  // namespace ostra::cli
