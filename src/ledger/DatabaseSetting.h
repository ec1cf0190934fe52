#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace ostra::ledger {

// The machine's settings file, which every program reads (the window too): "database=URI".
inline constexpr const char* kMachineSettingsFile = "/etc/ostra/ostra.conf";
// OSTRA_CONF when set (tests), else kMachineSettingsFile.
std::filesystem::path DefaultSettingsFile();

// The lines of a settings file that say something, trimmed of blanks at both ends: blank lines
// and lines starting with '#' say nothing. Both the machine's settings file and libpq's service
// files are written so.
std::vector<std::string> MeaningfulLines(std::istream& in);

// The database= line of a settings file: none when the file or the line is missing. Lines are
// "key=value"; blank lines and lines starting with '#' say nothing. Throws DatabaseError for a
// file that exists but cannot be read.
std::optional<std::string> DatabaseLineOf(const std::filesystem::path& settingsFile);

// Where a program's database setting came from, for messages.
enum class SettingSource { kOption, kEnvironment, kSettingsFile };

struct DatabaseSetting {
    std::string Uri;
    SettingSource Source = SettingSource::kOption;
};

// The shared database a program uses: "--database URI" when given (option not empty), else
// OSTRA_DATABASE, else the settings file's line; none when no one names one.
std::optional<DatabaseSetting> FindDatabaseSetting(const std::string& option,
                                                   const std::filesystem::path& settingsFile);

}  // namespace ostra::ledger
