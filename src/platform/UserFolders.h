#pragma once

#include <filesystem>
#include <string>

namespace ostra {

// This user's own folders; empty when the environment names none (only an absolute folder
// counts). On POSIX: $XDG_DATA_HOME/ostra or ~/.local/share/ostra for what the program keeps
// (the user's catalog, EEPROM backups), $XDG_STATE_HOME/ostra or ~/.local/state/ostra for the
// record of runs. On Windows %LOCALAPPDATA%\ostra holds both.
std::filesystem::path UserDataFolder();
std::filesystem::path UserStateFolder();

// The same folders as help texts and manuals name them, spelled with the environment variable
// rather than this user's value of it: "$XDG_STATE_HOME/ostra", "%LOCALAPPDATA%\ostra".
std::string UserDataFolderText();
// The same with the folder it stands for when the variable is unset, where there is such a
// default: "$XDG_DATA_HOME/ostra (by default ~/.local/share/ostra)".
std::string UserDataFolderHelpText();
std::string UserStateFolderText();

// The folder, or "ostra" in the system's temporary folder when it is empty: for files that must
// be written somewhere even without a home.
std::filesystem::path FolderOrTemporary(const std::filesystem::path& folder);

// How an XDG base folder is found: the variable's value when it is absolute, else underHome
// inside home, else nothing.
std::filesystem::path XdgBaseFolder(const char* value, const char* home, const char* underHome);

}  // namespace ostra
