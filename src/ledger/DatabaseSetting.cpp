/*
 * Settles which shared database a program uses, taking the first source that names one: the
 * option, then the environment, then the settings file. The file is opened only when the first two
 * are empty. Its lines are trimmed and filtered before being split into key and value, and the
 * chosen text is returned unchecked, with its source.
 */
#include "ledger/DatabaseSetting.h"

#include <cstdlib>
#include <fstream>

#include "ledger/DatabaseUri.h"
#include "platform/Utf8Path.h"

namespace ostra::ledger {

namespace {

std::string Trimmed(const std::string& text) {
    // A trailing \r counts as blank, so files with CRLF line ends read the same.
    const size_t first = text.find_first_not_of(" \t\r\v\f");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\v\f") - first + 1);
}

}  // namespace

std::vector<std::string> MeaningfulLines(std::istream& in) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (!line.empty() && !line.starts_with('#')) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::filesystem::path DefaultSettingsFile() {
    const char* named = std::getenv("OSTRA_CONF");
    // A variable set to an empty string counts as unset.
    return named && *named ? PathFromUtf8(named) : std::filesystem::path(kMachineSettingsFile);
}

std::optional<std::string> DatabaseLineOf(const std::filesystem::path& settingsFile) {
    std::error_code error;
    if (!std::filesystem::exists(settingsFile, error)) {
        return std::nullopt;
    }
    std::ifstream in(settingsFile);
    if (!in) {
        throw DatabaseError("cannot read the settings file " + Utf8FromPath(settingsFile));
    }
    std::optional<std::string> uri;
    for (const std::string& line : MeaningfulLines(in)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && Trimmed(line.substr(0, equals)) == "database") {
            uri = Trimmed(line.substr(equals + 1));  // the last line says
        }
    }
    // A last "database=" without a value cancels earlier ones and means no setting.
    if (uri && uri->empty()) {
        return std::nullopt;
    }
    return uri;
}

std::optional<DatabaseSetting> FindDatabaseSetting(const std::string& option,
                                                   const std::filesystem::path& settingsFile) {
    if (!option.empty()) {
        return DatabaseSetting{option, SettingSource::kOption};
    }
    const char* environment = std::getenv("OSTRA_DATABASE");
    if (environment && *environment) {
        return DatabaseSetting{environment, SettingSource::kEnvironment};
    }
    if (std::optional<std::string> line = DatabaseLineOf(settingsFile)) {
        return DatabaseSetting{*line, SettingSource::kSettingsFile};
    }
    return std::nullopt;
}

}  // namespace ostra::ledger
