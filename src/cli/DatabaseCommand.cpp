#include <iostream>
#include <memory>

#include "cli/Commands.h"
#include "cli/DatabaseOption.h"
#include "ledger/DatabaseSchema.h"

namespace ostra::cli {

namespace {

// Creates the roles where the user may, else prints what an administrator should run.
bool HaveRoles(ledger::PgConnection& connection) {
    const ledger::MissingRoles missing = ledger::FindMissingRoles(connection);
    if (missing.Statements.empty()) {
        return true;
    }
    if (ledger::MayCreateRoles(connection)) {
        ledger::CreateRoles(connection, missing);
        for (const std::string& statement : missing.Statements) {
            std::cout << statement << '\n';
        }
        return true;
    }
    std::cerr << "the database's roles are missing and this user may not create them: have an "
                 "administrator run these statements, then run `ostra-cli database init` "
                 "again\n";
    for (const std::string& statement : missing.Statements) {
        std::cout << statement << '\n';
    }
    return false;
}

int InitDatabase(const std::string& option) {
    try {
        ledger::PgConnection connection(DatabaseUri(option));
        if (!HaveRoles(connection)) {
            return kExitFailure;
        }
        const int before = ledger::SchemaVersion(connection);
        const std::vector<int> applied = ledger::MigrateSchema(connection);
        if (applied.empty()) {
            std::cout << "the database at " << connection.Shown() << " has Ostra's schema version "
                      << before << ", up to date\n";
        } else {
            std::cout << "the database at " << connection.Shown()
                      << " now has Ostra's schema version " << applied.back() << " (was " << before
                      << ")\n";
        }
        return kExitOk;
    } catch (const ledger::LedgerError& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace

void AddDatabaseCommand(CLI::App& app, CliContext& context) {
    auto uri = std::make_shared<std::string>();
    CLI::App* database = app.add_subcommand("database", "Set up the shared database");
    database->require_subcommand(1);
    CLI::App* init = database->add_subcommand(
        "init",
        "Create Ostra's schema and roles in the shared database, or bring an older "
        "schema up to date");
    AddDatabaseOption(init, *uri);
    init->callback([&context, uri]() { context.ExitCode = InitDatabase(*uri); });
}

}  // namespace ostra::cli
