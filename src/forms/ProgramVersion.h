#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ostra::forms {

// Major, minor, release, build: the program's own four-part file version.
using FileVersion = std::array<uint16_t, 4>;

// Set by the build.
std::optional<FileVersion> OwnFileVersion();

// The confirmation dialog's caption: the version in its fixed form, or, without one, the
// caption the dialog was designed with.
std::string ConfirmationCaption(const std::optional<FileVersion>& version);

}  // namespace ostra::forms
