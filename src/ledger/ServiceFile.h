#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ostra::ledger {

// Where libpq looks for connection services: the user's file (PGSERVICEFILE, else
// ~/.pg_service.conf), then the system's pg_service.conf in PGSYSCONFDIR, else in the folder
// Debian's libpq was built with.
struct ServiceFiles {
    std::filesystem::path User;
    std::filesystem::path System;
};
ServiceFiles ServiceFilesFromEnvironment();

// A service's settings as libpq reads them: from the first file that defines the service,
// "keyword=value" lines under its "[name]" up to the next section; blank lines and lines
// starting with '#' say nothing. None when no file defines it (libpq then refuses the name).
// Throws DatabaseError for a line that is no setting.
std::optional<std::map<std::string, std::string>> ServiceSettings(const std::string& service,
                                                                  const ServiceFiles& files);

}  // namespace ostra::ledger
