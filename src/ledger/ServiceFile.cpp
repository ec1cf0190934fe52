#include "ledger/ServiceFile.h"

#include <cstdlib>
#include <fstream>

#include "ledger/DatabaseSetting.h"
#include "ledger/DatabaseUri.h"
#include "platform/Utf8Path.h"

namespace ostra::ledger {

namespace {

// Debian's libpq (pg_config --sysconfdir); PGSYSCONFDIR names another.
constexpr const char* kSystemFolder = "/etc/postgresql-common";

// The service's section of one file; none when the file or the section is missing.
std::optional<std::map<std::string, std::string>> SectionOf(const std::filesystem::path& file,
                                                            const std::string& service) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::optional<std::map<std::string, std::string>> settings;
    for (const std::string& line : MeaningfulLines(in)) {
        if (line[0] == '[') {
            if (settings) {
                break;  // the service's section ends here
            }
            if (line.rfind("[" + service + "]", 0) == 0) {
                settings.emplace();
            }
            continue;
        }
        if (!settings) {
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            throw DatabaseError("the service file " + Utf8FromPath(file) + " holds \"" + line +
                                "\" in service " + service + ", which is no keyword=value");
        }
        // As libpq does: the first value of a keyword counts, and the text is taken as it is.
        settings->try_emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

}  // namespace

ServiceFiles ServiceFilesFromEnvironment() {
    ServiceFiles files;
    if (const char* named = std::getenv("PGSERVICEFILE")) {
        files.User = PathFromUtf8(named);
    } else if (const char* home = std::getenv("HOME")) {
        files.User = PathFromUtf8(home) / ".pg_service.conf";
    }
    const char* folder = std::getenv("PGSYSCONFDIR");
    files.System = PathFromUtf8(folder != nullptr ? folder : kSystemFolder) / "pg_service.conf";
    return files;
}

std::optional<std::map<std::string, std::string>> ServiceSettings(const std::string& service,
                                                                  const ServiceFiles& files) {
    if (!files.User.empty()) {
        if (auto settings = SectionOf(files.User, service)) {
            return settings;
        }
    }
    return SectionOf(files.System, service);
}

}  // namespace ostra::ledger
