#pragma once

#include <string>

#include "catalog/CatalogSearch.h"

namespace ostra::forms {

// What the main window's caption adds to the application's title so that the user sees which
// catalog is shown: nothing for the one beside the program, else its kind and path.
std::string CatalogNote(const catalog::CatalogChoice& choice);

// The main window's caption, and the line at its foot (empty: none), for a catalog note.
struct MainWindowTitle {
    std::string Caption;
    std::string FootNote;
    bool operator==(const MainWindowTitle&) const = default;
};

// The note follows the title in the caption, unless other programs find this one by the whole
// caption: then it goes to the foot line.
MainWindowTitle MainTitle(const std::string& catalogNote, bool captionFindsProgram);

}  // namespace ostra::forms
