#pragma once

#include <string>

#include "programming/InstalledVersion.h"

namespace ostra::forms {

// The info panel's line for a reading of the installed version: "Installed Version: ", the
// text the board holds, and the verdict right after the application's version it judges, before
// the bootloader's ("not recognised" alone when no text fits). pattern: the item's version
// pattern, which tells whether the text has a bootloader part. The board's serial number
// follows, when the reading has one: ", serial number 1000".
std::string InstalledVersionLine(const InstalledVersion& result, const std::string& pattern);

}  // namespace ostra::forms
