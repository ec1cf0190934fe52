/*
 * Stops a backup that belongs to a numbered board from being restored by itself, and names the
 * program command that puts it back instead. With a ledger the file is recognised by its content,
 * without one by the path in the run log. Returning normally means no reason to refuse was found;
 * a refusal is a std::runtime_error whose text is the advice.
 */
#include "programming/SerialBackups.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "catalog/CatalogReader.h"
#include "catalog/SerialLayout.h"
#include "platform/FileDigest.h"
#include "platform/ShellArgument.h"
#include "platform/Utf8Path.h"
#include "programming/EepromBackup.h"
#include "programming/RunAdvice.h"
#include "programming/RunLogReader.h"

namespace ostra {

namespace {

// The newest record of a run of an item with a serial layout that matches.
template <typename Matches>
std::optional<RunRecord> FindSerialRun(const std::filesystem::path& runLog, Matches matches) {
    // A record returned from here has its Item set and a serial that is not empty; SeriesOf and
    // Refuse dereference Item without checking again.
    try {
        RunLogReader reader(runLog);
        while (std::optional<StoredRunRecord> stored = reader.Next()) {
            if (stored->Record.Item && !stored->Record.Serial.empty() && matches(stored->Record)) {
                return std::move(stored->Record);
            }
        }
    } catch (const std::exception&) {
        // An unreadable run log only leaves the item unnamed.
    }
    return std::nullopt;
}

// The series the record's item keeps its numbers in, as its catalog says now.
std::string SeriesOf(const RunRecord& record) {
    // The series only fills in the message, so a catalog that cannot be read, or an item that no
    // longer has a layout, gives "?" and the refusal still goes out.
    try {
        const catalog::CatalogReader catalog(record.Catalog);
        if (const auto layout = catalog::ReadSerialLayout(catalog, *record.Item)) {
            return layout->Counter;
        }
    } catch (const std::exception&) {
    }
    return "?";
}

[[noreturn]] void Refuse(const std::string& number, const std::string& series,
                         const std::optional<RunRecord>& record,
                         const std::filesystem::path& backup) {
    // Without a record the item is unknown, and the command shows placeholders for the user to
    // fill in.
    const std::string item =
        record ? ItemOptionsText(*record->Item, record->Catalog) : "--item N --catalog FILE";
    throw std::runtime_error("this backup holds serial " + number + " of series " + series +
                             ": put it back with `program " + item + " --eeprom-from " +
                             ShellArgument(Utf8FromPath(backup)) + "`");
}

}  // namespace

void RefuseSerialBackup(const std::filesystem::path& backup, ledger::SerialLedger* ledger,
                        const std::filesystem::path& runLog) {
    // Given a ledger, its answer is final: a backup it does not know passes without a look at the
    // path in the run log. The digest also recognises a copy that was renamed or moved.
    if (ledger != nullptr) {
        const std::optional<FileDigest> digest = DigestFile(backup);
        if (!digest) {
            return;  // the backup's own reading says why it cannot be written
        }
        const std::optional<ledger::BackupEntry> entry = ledger->FindBackup(digest->Sha256);
        if (!entry) {
            return;
        }
        // The log only adds the item and the serial as people read it; without a matching run the
        // ledger's plain number is shown and the refusal stands.
        const std::optional<RunRecord> record =
            FindSerialRun(runLog, [&entry](const RunRecord& r) { return r.RunId == entry->RunId; });
        Refuse(record ? record->Serial : std::to_string(entry->Number), entry->Counter, record,
               backup);
    }
    // The path is brought into its recorded form first, because the comparison with the records is
    // by exact text.
    const std::string recorded = Utf8FromPath(RecordedBackupPath(Utf8FromPath(backup)));
    const std::optional<RunRecord> record = FindSerialRun(
        runLog, [&recorded](const RunRecord& r) { return r.EepromBackup == recorded; });
    if (record) {
        Refuse(record->Serial, SeriesOf(*record), record, backup);
    }
}

}  // namespace ostra
