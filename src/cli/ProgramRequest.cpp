// The run request of "program" and "station", from the command line's options.
#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "cli/CatalogLocation.h"
#include "cli/ErrorReport.h"
#include "cli/LedgerOption.h"
#include "cli/ProgramOptions.h"
#include "ledger/DatabaseSetting.h"
#include "platform/HostName.h"
#include "platform/PortList.h"
#include "platform/Utf8Path.h"
#include "programming/ProgrammerQueries.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunPreparation.h"
#include "programming/RunRecord.h"
#include "programming/SerialBackups.h"
#include "programming/SerialNumbers.h"
#include "programming/SharedRunRecords.h"

namespace ostra::cli {

namespace {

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

namespace {

// The machine ledger in front of the shared database, for a series that lives there.
std::unique_ptr<ledger::SerialLedger> OpenSharedLedger(const ProgramOptions& options,
                                                       const catalog::SerialLayout& layout,
                                                       ledger::StationLedger*& shared) {
    const std::optional<ledger::DatabaseSetting> setting =
        ledger::FindDatabaseSetting(options.Database, ledger::DefaultSettingsFile());
    if (!setting) {
        throw std::runtime_error("series " + layout.Counter +
                                 " lives in the database; this machine has no database setting");
    }
    const std::string station = options.Station.empty() ? ThisHostName() : options.Station;
    std::unique_ptr<ledger::StationLedger> ledger = options.Keeping.OpenStationLedger(
        LedgerFile(options.Ledger), setting->Uri, station, options.Offline == "lease");
    shared = ledger.get();
    return ledger;
}

}  // namespace

std::variant<OpenedItem, ItemRefusal> OpenItem(const ProgramOptions& options) {
    std::string missing;
    const std::string path = ExistingCatalogPath(options.Catalog, missing);
    if (path.empty()) {
        return ItemRefusal{std::nullopt, missing};
    }
    OpenedItem item;
    item.Catalog = std::make_unique<catalog::CatalogReader>(path);
    item.Folder = catalog::FolderOf(path);
    item.Number = options.Item.value_or(0);
    if (item.Number < 1 || item.Number > catalog::kMaxItems ||
        !item.Catalog->Present(catalog::ItemSection(item.Number), "NAME")) {
        return ItemRefusal{std::nullopt, "no item " + std::to_string(item.Number)};
    }
    try {
        item.Serial = catalog::ReadSerialLayout(*item.Catalog, item.Number);
        if (item.Serial && item.Serial->InDatabase()) {
            // Before the chip query opens a port.
            item.Ledger = OpenSharedLedger(options, *item.Serial, item.Shared);
        } else if (item.Serial) {
            CheckSeriesLivesHere(*item.Serial, ThisHostName());
            item.Ledger = OpenLedger(options.Keeping.OpenLedger, options.Ledger);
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
    std::unique_ptr<ledger::SerialLedger> ledger;
    try {
        ledger = OpenLedger(open, ledgerOption);
    } catch (const std::exception&) {
        // Not readable here: the run log still tells a layout run's backup.
    }
    RefuseSerialBackup(PathFromUtf8(backup), ledger.get(), DefaultRunRecordFile());
}

RunReport ExecuteKeptRun(PortOpener& ports, const std::filesystem::path& backupFolder,
                         const OpenedItem* item, const RunKeeping& keeping,
                         const std::filesystem::path& recordFile, const RunRequest& request,
                         RunFrontEnd& frontEnd) {
    ProgrammingRun run(ports, backupFolder);
    std::unique_ptr<RunStore> serials;
    if (item != nullptr && item->Ledger) {
        serials = std::make_unique<SerialNumbers>(*item->Ledger, ThisHostName());
        run.AddStore(*serials);
    }
    const std::unique_ptr<RunStore> journal = keeping.OpenRecord(recordFile);
    run.AddStore(*journal);
    std::unique_ptr<RunStore> shared;
    if (item != nullptr && item->Shared != nullptr) {
        shared = std::make_unique<SharedRunRecords>(
            *item->Shared, AdapterSerialNumber(request.Parameters.PortName));
        run.AddStore(*shared);
    }
    return run.Execute(request, frontEnd);
}

std::variant<RunRequest, ItemRefusal> PrepareForChip(const ProgramOptions& options,
                                                     const OpenedItem& item,
                                                     const std::string& port,
                                                     const std::string& chip,
                                                     const catalog::LocaleText& locale) {
    const std::lock_guard<std::mutex> turn(*item.Lock);
    std::optional<RunRequest> request =
        PrepareRun(CatalogItemSource{*item.Catalog, item.Folder, item.Number, chip, locale},
                   SettingsFor(options, port));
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
    if (item == nullptr) {
        return *PrepareRun(FirmwareSource{options.Firmware, options.FuseLo, options.FuseHi,
                                          options.FuseEx, options.Speed},
                           SettingsFor(options, port));
    }
    QueryResult chip = QueryChipType(ports, port);
    auto prepared = PrepareForChip(options, *item, port, chip.Text, locale);
    if (auto* refusal = std::get_if<ItemRefusal>(&prepared)) {
        // After a failed query the link error is the reason; nothing more is said.
        refusal->LinkError = chip.Error;
        return prepared;
    }
    if (!chip.Succeeded() && reportQueryError) {
        ReportLinkError(*chip.Error, port, options.Verbose);
    }
    return prepared;
}

}  // namespace ostra::cli
