/*
 * Words the catalog's origin as a note and decides whether that note joins the window's caption or
 * its foot line; an empty note leaves just the title.
 */
#include "forms/CatalogCaption.h"

#include "platform/InstanceMessage.h"

namespace ostra::forms {

std::string CatalogNote(const catalog::CatalogChoice& choice) {
    switch (choice.Source) {
        case catalog::CatalogSource::kBesideProgram:
            return {};
        case catalog::CatalogSource::kInstalledDemo:
            return "demo catalog " + choice.Path;
        case catalog::CatalogSource::kNamed:
        case catalog::CatalogSource::kUserData:
            break;
    }
    // A catalog from the command line and one from the user's folder read alike; only the path
    // tells them apart.
    return "catalog " + choice.Path;
}

MainWindowTitle MainTitle(const std::string& catalogNote, bool captionFindsProgram) {
    if (catalogNote.empty()) {
        return {kApplicationTitle, {}};
    }
    if (captionFindsProgram) {
        return {kApplicationTitle, "Showing the " + catalogNote};
    }
    return {std::string(kApplicationTitle) + " \u2014 " + catalogNote, {}};
}

}  // namespace ostra::forms
