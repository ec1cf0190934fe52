/*
 * Takes the program's version from four build macros and turns it into the confirmation dialog's
 * caption; if one of the macros is undefined, there is no version and the caption is a fixed name.
 */
#include "ui/ProgramVersion.h"

#include <cstdio>

namespace ostra::ui {

std::optional<FileVersion> OwnFileVersion() {
#if defined(OSTRA_VERSION_MAJOR) && defined(OSTRA_VERSION_MINOR) && \
    defined(OSTRA_VERSION_PATCH) && defined(OSTRA_BUILD_NUMBER)
    return FileVersion{
        static_cast<uint16_t>(OSTRA_VERSION_MAJOR), static_cast<uint16_t>(OSTRA_VERSION_MINOR),
        static_cast<uint16_t>(OSTRA_VERSION_PATCH), static_cast<uint16_t>(OSTRA_BUILD_NUMBER)};
#else
    return std::nullopt;
#endif
}

std::string ConfirmationCaption(const std::optional<FileVersion>& version) {
    if (!version) {
        return "BRELO KD Firmware Programmer";
    }
    char caption[64];
    // Four 16-bit numbers of up to five digits give at most 44 characters, which fits the buffer.
    std::snprintf(caption, sizeof caption, "Brelo Ostra Version %d.%d.%d B%d", (*version)[0],
                  (*version)[1], (*version)[2], (*version)[3]);
    return caption;
}

}  // namespace ostra::ui
