#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/LocaleText.h"
#include "catalog/SerialLayout.h"
#include "cli/RunKeeping.h"
#include "ledger/LeasedLedgers.h"
#include "ledger/SerialLedger.h"
#include "platform/SerialPort.h"
#include "programmer/ProgError.h"
#include "programming/RunEvents.h"
#include "programming/RunLedgers.h"
#include "programming/RunReport.h"
#include "programming/RunRequest.h"
#include "programming/RunStore.h"

namespace ostra::cli {

// What "program" and "station" were told on the command line.
struct ProgramOptions {
    std::vector<std::string> Ports;
    std::string Firmware;
    std::optional<int> Item;
    std::string Catalog;
    std::string FuseLo, FuseHi, FuseEx, Speed;
    std::string Trace;
    bool Quiet = false;
    bool Verbose = false;
    bool VerifyFuses = false;
    bool Json = false;
    std::string EepromFrom;
    bool NoEepromHint = false;
    // The serial ledger's file; empty: OSTRA_LEDGER, else the machine's.
    std::string Ledger;
    bool NewSerial = false;
    // The shared database's URI; empty: OSTRA_DATABASE, else the machine's settings file.
    std::string Database;
    // "--offline lease": go on from numbers already leased when the database does not answer.
    std::string Offline;
    // The station's name in the run records; empty: the host name.
    std::string Station;
    // Not an option: the command's context, where the ledger and the records are opened.
    RunKeeping Keeping;
};

// An item that cannot be programmed: the link error of the chip query, if that failed, and the
// reason to print.
struct ItemRefusal {
    std::optional<EProgError> LinkError;
    std::string Message;
};

// The options' catalog item, its catalog opened once for the whole operation, before any port
// opens. Runs side by side take turns with it, and share its ledger.
struct OpenedItem {
    std::unique_ptr<catalog::CatalogReader> Catalog;
    std::string Folder;
    int Number = 0;
    std::unique_ptr<std::mutex> Lock = std::make_unique<std::mutex>();
    std::optional<catalog::SerialLayout> Serial;
    // The ledgers of its runs: the item's serial ledger is open once OpenItem returns.
    std::unique_ptr<RunLedgers> Ledgers;
    // Its serial ledger when its series lives in the shared database; null otherwise.
    ledger::StationLedger* Shared = nullptr;
};

// The item, or why it cannot be had (no catalog there, no such item, a serial layout that
// cannot be used, a ledger that cannot be opened).
std::variant<OpenedItem, ItemRefusal> OpenItem(const ProgramOptions& options);

// The run of one port: the options' firmware file, or their item (item not null) for the chip
// connected to the port, as "Update Firmware" does, or why the item cannot be programmed.
// reportQueryError: a failed chip query that still led to a variant is told on stderr. The
// locale compares chip names; runs side by side share one made before they start.
std::variant<RunRequest, ItemRefusal> PrepareForPort(PortOpener& ports,
                                                     const ProgramOptions& options,
                                                     const OpenedItem* item,
                                                     const std::string& port, bool reportQueryError,
                                                     const catalog::LocaleText& locale);

// The same for a chip already known, without asking the port.
std::variant<RunRequest, ItemRefusal> PrepareForChip(const ProgramOptions& options,
                                                     const OpenedItem& item,
                                                     const std::string& port,
                                                     const std::string& chip,
                                                     const catalog::LocaleText& locale);

// The machine's serial ledger: the --ledger file, else OSTRA_LEDGER's, else the machine's.
std::unique_ptr<ledger::SerialLedger> OpenLedger(const LedgerOpener& open,
                                                 const std::string& ledgerOption);

// Refuses a backup that a run of an item with a serial layout saved, when it is to be written
// without that item (restore-eeprom, --eeprom-from with --firmware); see RefuseSerialBackup.
void CheckBackupWithoutItem(const std::string& backup, const std::string& ledgerOption,
                            const LedgerOpener& open);

// The ledgers of the runs the options ask for (RunLedgers.h): the --ledger file, --database,
// --station and --offline lease.
std::unique_ptr<RunLedgers> MakeRunLedgers(const ProgramOptions& options);

// Executes one run with the stores that outlive it (RunLedgers::Execute): the item's serial
// numbers where it has a serial layout, the run record, which names the number the ledger has
// committed, and the record for the shared database where the machine has a setting.
RunReport ExecuteKeptRun(PortOpener& ports, const std::filesystem::path& backupFolder,
                         RunLedgers& ledgers, const RunKeeping& keeping,
                         const std::filesystem::path& recordFile, const RunRequest& request,
                         RunFrontEnd& frontEnd);

// Runs one programming run per port side by side; the tool's exit code.
int ProgramSeveralPorts(PortOpener& ports, const ProgramOptions& options);

}  // namespace ostra::cli
