#pragma once

#include <filesystem>
#include <string>

namespace ostra::catalog {

// Where a catalog was found; the window names the file unless it lies beside the program.
enum class CatalogSource {
    kNamed,          // given on the command line
    kBesideProgram,  // a maker's bundle: program, catalog, Firmware/ and Images/ in one folder
    kUserData,       // the user's own, in the user's data folder
    kInstalledDemo,  // the demo catalog that an installed package brings
};

struct CatalogChoice {
    std::string Path;
    CatalogSource Source = CatalogSource::kBesideProgram;
};

// The places looked at, in this order, when no catalog is named.
struct CatalogPlaces {
    std::string BesideProgram;
    std::string UserData;
    std::string InstalledDemo;
};

// The places for a program whose own catalog would be besideProgram (see
// CatalogPathForExecutable), with the user's own catalog in userFolder (none when empty).
CatalogPlaces CatalogPlacesFor(const std::string& besideProgram,
                               const std::filesystem::path& userFolder);

// The same with the user's folder found as on POSIX: xdgDataHome and home are the environment's
// values, null when unset; like every XDG variable, a relative XDG_DATA_HOME counts as unset.
CatalogPlaces CatalogPlacesFor(const std::string& besideProgram, const char* xdgDataHome,
                               const char* home);

// The same with this user's data folder (platform/UserFolders.h).
CatalogPlaces CatalogPlacesFor(const std::string& besideProgram);

// Whether this build looks for a demo catalog that a package installed; not on Windows, whose
// zip brings its catalog beside the programs.
bool LooksForInstalledDemo();

// The named catalog when there is one, else the first existing file of the places. When none
// exists, the one beside the program, as before any other place was looked at: the window shows
// an empty tree and the command-line tool says where it looked.
CatalogChoice ChooseCatalog(const std::string& named, const CatalogPlaces& places);

}  // namespace ostra::catalog
