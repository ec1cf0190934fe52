// The run request of "program" and "station", from the command line's options.
#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "cli/CatalogLocation.h"
#include "cli/DatabaseOption.h"
#include "cli/ErrorReport.h"
#include "cli/LedgerOption.h"
#include "cli/ProgramOptions.h"
#include "platform/HostName.h"
#include "platform/Utf8Path.h"
#include "programming/ProgrammerQueries.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunLedgers.h"
#include "programming/RunPreparation.h"
#include "programming/RunRecord.h"
#include "programming/SerialBackups.h"

namespace ostra::cli {

namespace {

// RunSettings is filled by position, so the order here must follow its fields. NoEepromHint is
// turned round on the way: with the flag given, the run gets false. Item runs and firmware file
// runs both take their settings from here.
RunSettings SettingsFor(const ProgramOptions& options, const std::string& port) {
    return {port,
            "ostra-cli",
            options.VerifyFuses,
            options.EepromFrom,
            !options.NoEepromHint,
            options.NewSerial,
            options.Station};
}

}  // namespace

std::unique_ptr<RunLedgers> MakeRunLedgers(const ProgramOptions& options) {
    LedgerSetup setup;
    setup.LedgerFile = LedgerFile(options.Ledger);
    // Only looks up the database when RunLedgers calls it. The option is copied into the closure,
    // so the lookup does not depend on the options still being alive.
    setup.FindDatabase = [option = options.Database] { return FindDatabaseUri(option); };
    setup.Station = options.Station;
    // Any text other than exactly "lease", empty included, gives false.
    setup.OfflineLease = options.Offline == "lease";
    setup.OpenLocal = options.Keeping.OpenLedger;
    setup.OpenStation = options.Keeping.OpenStationLedger;
    return std::make_unique<RunLedgers>(std::move(setup));
}

// Every refusal here leaves the link error empty, as no port has been asked yet. The checks run
// from catalog to item number to serial layout, each needing the one before.
std::variant<OpenedItem, ItemRefusal> OpenItem(const ProgramOptions& options) {
    std::string missing;
    const std::string path = ExistingCatalogPath(options.Catalog, missing);
    if (path.empty()) {
        return ItemRefusal{std::nullopt, missing};
    }
    OpenedItem item;
    item.Catalog = std::make_unique<catalog::CatalogReader>(path);
    item.Folder = catalog::FolderOf(path);
    // A missing item number becomes 0, which the range check turns down as "no item 0".
    item.Number = options.Item.value_or(0);
    // The range is tested first, so the catalog is never asked for a section outside 1 to
    // kMaxItems.
    if (item.Number < 1 || item.Number > catalog::kMaxItems ||
        !item.Catalog->Present(catalog::ItemSection(item.Number), "NAME")) {
        return ItemRefusal{std::nullopt, "no item " + std::to_string(item.Number)};
    }
    item.Ledgers = MakeRunLedgers(options);
    // Only failures of the layout and its ledgers become a refusal; an exception from opening the
    // catalog above goes to the caller.
    try {
        item.Serial = catalog::ReadSerialLayout(*item.Catalog, item.Number);
        if (item.Serial) {
            // Before the chip query opens a port.
            item.Ledgers->ForSeries(*item.Serial);
            if (item.Serial->InDatabase()) {
                item.Shared = item.Ledgers->SharedSeriesLedger();
            }
        }
    } catch (const std::exception& error) {
        return ItemRefusal{std::nullopt, error.what()};
    }
    return item;
}

std::unique_ptr<ledger::SerialLedger> OpenLedger(const LedgerOpener& open,
                                                 const std::string& ledgerOption) {
    return open(LedgerFile(ledgerOption));
}

void CheckBackupWithoutItem(const std::string& backup, const std::string& ledgerOption,
                            const LedgerOpener& open) {
    // Stays null when opening fails. The try covers the opening alone, so whatever
    // RefuseSerialBackup throws still reaches the caller.
    std::unique_ptr<ledger::SerialLedger> ledger;
    try {
        ledger = OpenLedger(open, ledgerOption);
    } catch (const std::exception&) {
        // Not readable here: the run log still tells a layout run's backup.
    }
    RefuseSerialBackup(PathFromUtf8(backup), ledger.get(), DefaultRunRecordFile());
}

RunReport ExecuteKeptRun(PortOpener& ports, const std::filesystem::path& backupFolder,
                         RunLedgers& ledgers, const RunKeeping& keeping,
                         const std::filesystem::path& recordFile, const RunRequest& request,
                         RunFrontEnd& frontEnd) {
    ProgrammingRun run(ports, backupFolder);
    // The journal must not be null, and it lives until Execute has returned.
    const std::unique_ptr<RunStore> journal = keeping.OpenRecord(recordFile);
    return ledgers.Execute(run, *journal, request, frontEnd);
}

std::variant<RunRequest, ItemRefusal> PrepareForChip(const ProgramOptions& options,
                                                     const OpenedItem& item,
                                                     const std::string& port,
                                                     const std::string& chip,
                                                     const catalog::LocaleText& locale) {
    // Held until the return, so threads that share an OpenedItem read its catalog one at a time.
    // PrepareForPort queries the chip before coming here, so a slow port does not hold up the
    // others.
    const std::lock_guard<std::mutex> turn(*item.Lock);
    std::optional<RunRequest> request =
        PrepareRun(CatalogItemSource{*item.Catalog, item.Folder, item.Number, chip, locale},
                   SettingsFor(options, port));
    // With no chip name the message stays empty, because PrepareForPort then supplies the link
    // error as the reason.
    if (!request) {
        return ItemRefusal{
            std::nullopt,
            chip.empty() ? "" : "This item cannot be programmed using this selection!"};
    }
    return std::move(*request);
}

std::variant<RunRequest, ItemRefusal> PrepareForPort(PortOpener& ports,
                                                     const ProgramOptions& options,
                                                     const OpenedItem* item,
                                                     const std::string& port, bool reportQueryError,
                                                     const catalog::LocaleText& locale) {
    // A null item means a firmware file: the chip is not queried, and PrepareRun must give a
    // request, as its result is dereferenced at once.
    if (item == nullptr) {
        return *PrepareRun(FirmwareSource{options.Firmware, options.FuseLo, options.FuseHi,
                                          options.FuseEx, options.Speed},
                           SettingsFor(options, port));
    }
    // A failed query does not end the preparation, since the item may still yield a request
    // without a chip name.
    QueryResult chip = QueryChipType(ports, port);
    auto prepared = PrepareForChip(options, *item, port, chip.Text, locale);
    if (auto* refusal = std::get_if<ItemRefusal>(&prepared)) {
        // After a failed query the link error is the reason; nothing more is said.
        refusal->LinkError = chip.Error;
        return prepared;
    }
    // Reached only with a request in hand, so the failed query is a notice and the run goes on.
    if (!chip.Succeeded() && reportQueryError) {
        ReportLinkError(*chip.Error, port, options.Verbose);
    }
    return prepared;
}

}  // namespace ostra::cli
