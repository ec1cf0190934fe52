/*
 * Adds the database options to a command and later turns what they hold into one database URI. The
 * options write into strings the caller owns, so those must outlive the parse; afterwards the same
 * string goes to FindDatabaseUri, or to DatabaseUri, which builds on it and makes a missing
 * setting an error.
 */
#include "cli/DatabaseOption.h"

#include "ledger/DatabaseSetting.h"
#include "ledger/DatabaseUri.h"
#include "platform/Utf8Path.h"

namespace ostra::cli {

CLI::Option* AddDatabaseOption(CLI::App* command, std::string& uri) {
    return command
        ->add_option("--database", uri,
                     std::string("The shared database, as a PostgreSQL URI without a password "
                                 "(default: $OSTRA_DATABASE, else the database= line of ") +
                         ledger::kMachineSettingsFile + ")")
        ->type_name("URI");
}

void AddRunDatabaseOptions(CLI::App* command, std::string& uri, std::string& offline) {
    AddDatabaseOption(command, uri);
    // The check runs while the command line is parsed, so afterwards offline is either empty (not
    // given) or exactly "lease".
    command
        ->add_option("--offline", offline,
                     "\"lease\": when the shared database does not answer, go on with the serial "
                     "numbers this station holds in its leases (never others); the events are "
                     "sent when it answers, or by `database sync`")
        ->check(CLI::IsMember({"lease"}));
}

std::optional<std::string> FindDatabaseUri(const std::string& option) {
    if (std::optional<ledger::DatabaseSetting> setting =
            ledger::FindDatabaseSetting(option, ledger::DefaultSettingsFile())) {
        return setting->Uri;
    }
    return std::nullopt;
}

std::string DatabaseUri(const std::string& option) {
    if (std::optional<std::string> uri = FindDatabaseUri(option)) {
        return *uri;
    }
    // Names the three places a setting can come from, with this machine's actual settings path.
    throw ledger::DatabaseError(
        "this machine has no database setting: give --database URI, "
        "set OSTRA_DATABASE or put database=URI in " +
        Utf8FromPath(ledger::DefaultSettingsFile()));
}

}  // namespace ostra::cli
