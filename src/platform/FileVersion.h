#pragma once

#include <optional>

#include "platform/BuildVersion.h"

namespace ostra {

// The version that the running executable's own file carries (on Windows its version
// resource, read through the wide functions so that any folder name works); none where the
// platform's executables carry none, or the file has none.
std::optional<ProgramVersionParts> ExecutableFileVersion();

}  // namespace ostra
