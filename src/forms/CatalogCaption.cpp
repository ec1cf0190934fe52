#include "forms/CatalogCaption.h"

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
    return "catalog " + choice.Path;
}

}  // namespace ostra::forms
