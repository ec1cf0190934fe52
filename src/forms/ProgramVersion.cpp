#include "forms/ProgramVersion.h"

#include <cstdio>

#include "platform/BuildVersion.h"
#include "platform/FileVersion.h"

namespace ostra::forms {

// The executable's own version where its file carries one (Windows), else the build's.
std::optional<FileVersion> OwnFileVersion() {
    if (const std::optional<ProgramVersionParts> version = ExecutableFileVersion()) {
        return *version;
    }
    return BuildVersion();
}

std::string ConfirmationCaption(const std::optional<FileVersion>& version) {
    if (!version) {
        return "BRELO KD Firmware Programmer";
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "Brelo Ostra Version %d.%d.%d B%d", (*version)[0],
                  (*version)[1], (*version)[2], (*version)[3]);
    return caption;
}

}  // namespace ostra::forms
