#include "platform/FileVersion.h"

namespace ostra {

// ELF files carry no version of their own: the build's is the program's.
std::optional<ProgramVersionParts> ExecutableFileVersion() {
    return std::nullopt;
}

}  // namespace ostra
