/*
 * Sets up the shared database and sends a station's stored records to it. Initialising runs in a
 * strict order: roles, then schema, then an optional move of one serial series from a ledger file,
 * which is refused unless the catalog already assigns that series to the database. Syncing opens
 * the station's ledger and pushes what is waiting. Both report runtime errors on stderr and turn
 * them into the failure exit code.
 */
#include <iostream>
#include <memory>

#include "catalog/CatalogNames.h"
#include "catalog/SerialLayout.h"
#include "cli/CatalogLocation.h"
#include "cli/Commands.h"
#include "cli/DatabaseOption.h"
#include "cli/LedgerOption.h"
#include "ledger/DatabaseSchema.h"
#include "ledger/LeasedLedgers.h"
#include "platform/HostName.h"
#include "platform/Utf8Path.h"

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
    // The explanation goes to stderr and the statements to stdout, so redirecting stdout yields a
    // script holding nothing but SQL.
    std::cerr << "the database's roles are missing and this user may not create them: have an "
                 "administrator run these statements, then run `ostra-cli database init` "
                 "again\n";
    for (const std::string& statement : missing.Statements) {
        std::cout << statement << '\n';
    }
    return false;
}

struct DatabaseOptions {
    std::string Uri;
    std::string ImportLedger;  // init: a ledger file whose series moves into the database
    std::string Counter;       // the series to move
    std::string Catalog;
    std::string Ledger;   // sync
    std::string Station;  // sync: this station's name; empty: the host name
};

// The catalog must keep the series in the database before its numbers go there.
void CheckCatalogSaysDatabase(const DatabaseOptions& options) {
    std::string missing;
    const std::string path = ExistingCatalogPath(options.Catalog, missing);
    if (path.empty()) {
        throw ledger::LedgerError(missing);
    }
    const catalog::CatalogReader catalog(path);
    std::string store;
    // Stops at the first named item whose layout uses the wanted counter and names a store; that
    // item's store speaks for the whole series. Item numbers without a NAME key are skipped.
    for (int item = 1; item <= catalog::kMaxItems && store.empty(); ++item) {
        if (!catalog.Present(catalog::ItemSection(item), "NAME")) {
            continue;
        }
        const std::optional<catalog::SerialLayout> layout =
            catalog::ReadSerialLayout(catalog, item);
        if (layout && layout->Counter == options.Counter) {
            store = layout->Store;
        }
    }
    // An empty store means that no item uses the series, which most likely is a mistyped counter,
    // so it gets its own message instead of the one about the wrong store.
    if (store.empty()) {
        throw ledger::LedgerError("no item of " + path + " numbers boards from series " +
                                  options.Counter);
    }
    if (store != catalog::kDatabaseStore) {
        throw ledger::LedgerError("series " + options.Counter + " lives on " + store +
                                  " in the catalog: set its Serial_Store=database first");
    }
}

int ImportLedger(ledger::PgConnection& connection, const DatabaseOptions& options) {
    // This must come before the move: it throws when the catalog disagrees, and the series then
    // stays where it is.
    CheckCatalogSaysDatabase(options);
    const size_t moved =
        ledger::ImportLedgerSeries(PathFromUtf8(options.ImportLedger), connection, options.Counter);
    std::cout << "series " << options.Counter << " moved into the database at "
              << connection.Shown() << " (" << moved << " events); the ledger "
              << options.ImportLedger << " hands out none of its numbers from now on\n";
    return kExitOk;
}

// Succeeds only if the database answered and refused nothing. With 5 sent and 2 refused it prints
// both counts and still returns the failure code, so a script notices the records left behind.
int SyncDatabase(const DatabaseOptions& options) {
    try {
        const std::string station = options.Station.empty() ? ThisHostName() : options.Station;
        std::unique_ptr<ledger::StationLedger> ledger = ledger::OpenStationLedger(
            LedgerFile(options.Ledger), DatabaseUri(options.Uri), station, true);
        const ledger::SyncResult sent = ledger->Sync();
        // Some records may have gone out before the connection failed, so the count sent is
        // reported here too.
        if (!sent.Answered) {
            std::cerr << "sent " << sent.Sent << "; the database did not answer: " << sent.Problem
                      << '\n';
            return kExitFailure;
        }
        std::cout << "sent " << sent.Sent << " waiting events and run records to the database";
        if (sent.Refused != 0) {
            std::cout << "; it refused " << sent.Refused << " (kept in the ledger)";
        }
        std::cout << '\n';
        return sent.Refused == 0 ? kExitOk : kExitFailure;
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
}

// Can be run again on a database that is already set up: with the roles present and no migration
// to apply, it only reports the version.
int InitDatabase(const DatabaseOptions& options) {
    try {
        ledger::PgConnection connection(DatabaseUri(options.Uri));
        if (!HaveRoles(connection)) {
            return kExitFailure;
        }
        // Read before migrating, because afterwards the old version could no longer be reported.
        const int before = ledger::SchemaVersion(connection);
        const std::vector<int> applied = ledger::MigrateSchema(connection);
        // Tested before applied.back() is used, which is undefined on an empty vector. Starting
        // from version 3 with migrations 4 and 5 applied, the other branch prints "version 5 (was
        // 3)".
        if (applied.empty()) {
            std::cout << "the database at " << connection.Shown() << " has Ostra's schema version "
                      << before << ", up to date\n";
        } else {
            std::cout << "the database at " << connection.Shown()
                      << " now has Ostra's schema version " << applied.back() << " (was " << before
                      << ")\n";
        }
        // Placed after the migration so that the series moves into an up-to-date schema.
        if (!options.ImportLedger.empty()) {
            return ImportLedger(connection, options);
        }
        return kExitOk;
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace

void AddDatabaseCommand(CLI::App& app, CliContext& context) {
    // One options object serves both subcommands. Each callback shares ownership of it, which
    // keeps the fields valid when CLI11 fills them in after this function returns.
    auto options = std::make_shared<DatabaseOptions>();
    CLI::App* database = app.add_subcommand("database", "Set up the shared database");
    // Exactly one subcommand must be given; the bare command is a usage error.
    database->require_subcommand(1);
    CLI::App* init = database->add_subcommand(
        "init",
        "Create Ostra's schema and roles in the shared database, or bring an older "
        "schema up to date");
    AddDatabaseOption(init, options->Uri);
    CLI::Option* import =
        init->add_option("--import-ledger", options->ImportLedger,
                         "Move a series of this machine ledger, with every number and its "
                         "events, into the database (with --counter)")
            ->type_name("FILE");
    // The two options require each other, so giving either alone is rejected while parsing. The
    // reverse link is added afterwards because it looks up --counter, which has to exist first.
    init->add_option("--counter", options->Counter, "The series to move")
        ->type_name("NAME")
        ->needs(import);
    import->needs(init->get_option("--counter"));
    init->add_option("--catalog", options->Catalog,
                     "The catalog that keeps the series in the database (default: as for the "
                     "catalog command)");
    init->callback([&context, options]() { context.ExitCode = InitDatabase(*options); });

    CLI::App* sync = database->add_subcommand(
        "sync", "Send the machine ledger's waiting events and run records to the database");
    AddDatabaseOption(sync, options->Uri);
    AddLedgerOption(sync, options->Ledger);
    sync->add_option("--station", options->Station,
                     "This station's name in the run records (default: the host name)");
    sync->callback([&context, options]() { context.ExitCode = SyncDatabase(*options); });
}

}  // namespace ostra::cli
