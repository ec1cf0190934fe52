#pragma once

#include <filesystem>

namespace ostra {

// This user's own folder for what the program keeps (EEPROM backups): $XDG_DATA_HOME/ostra or
// ~/.local/share/ostra on POSIX, %LOCALAPPDATA%\ostra on Windows.
std::filesystem::path UserDataFolder();

}  // namespace ostra
