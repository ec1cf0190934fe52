#pragma once

#include <string>

#include "catalog/CatalogSearch.h"

namespace ostra::forms {

// What the main window's caption adds to the application's title so that the user sees which
// catalog is shown: nothing for the one beside the program, else its kind and path.
std::string CatalogNote(const catalog::CatalogChoice& choice);

}  // namespace ostra::forms
