/*
 * Turns a finished run into one record and appends it to the run log, and looks in the same log
 * for a backup left unrestored. MakeRunRecord merges what was asked (the request) with what
 * happened (the report), while RunJournal supplies the file path that both the writing and the
 * search use.
 */
#include "programming/RunJournal.h"

#include "platform/HostName.h"
#include "platform/Utf8Path.h"

namespace ostra {

RunRecord MakeRunRecord(const RunRequest& request, const RunReport& report) {
    const RunParameters& parameters = request.Parameters;
    RunRecord record;
    record.Start = IsoUtcText(report.Start);
    record.DurationMs = report.Durations.Total;
    record.Program = request.Origin.Program;
    record.Port = parameters.PortName;
    record.Chip = report.Chip;
    record.Item = request.Origin.Item;
    record.ItemName = request.Origin.ItemName;
    record.Firmware = parameters.FlashFile;
    // The bytes the run loaded and programmed, whatever the file holds by now.
    if (report.Firmware) {
        record.FirmwareSize = report.Firmware->Size;
        record.FirmwareSha256 = report.Firmware->Sha256;
    }
    record.Version = report.VersionText;
    record.FuseLo = parameters.FuseLo;
    record.FuseHi = parameters.FuseHi;
    record.FuseEx = parameters.FuseEx;
    record.Speed = parameters.Speed;
    // Only a link error carries a code; for the other outcomes record.Code stays unset and is
    // stored as null. ParseRunRecord requires an outcome text, so a new enum value needs a case
    // here.
    switch (report.Outcome) {
        case RunOutcome::kSucceeded:
            record.Outcome = "ok";
            break;
        case RunOutcome::kProgError:
            record.Outcome = "link_error";
            record.Code = report.Code;
            break;
        case RunOutcome::kOtherFailure:
            record.Outcome = "failure";
            break;
    }
    record.Message = report.Message;
    record.EepromBackup = Utf8FromPath(report.Eeprom.Backup);
    record.EepromFromBackup = report.Eeprom.FromBackup;
    record.Erased = report.Eeprom.Erased;
    record.EepromReplaced = Utf8FromPath(report.Eeprom.Replaced);
    record.RunId = report.RunId;
    record.Catalog = request.Origin.CatalogPath;
    record.Serial = report.Serial;
    record.SerialKept = report.SerialKept;
    // Serial is an optional layout, so it is tested before its counter is read; without one, the
    // series stays empty.
    if (request.Origin.Serial) {
        record.Series = request.Origin.Serial->Counter;
    }
    // A station named in the request wins; the host name fills in only when that is empty.
    record.Station = request.Origin.Station.empty() ? ThisHostName() : request.Origin.Station;
    return record;
}

// Building and writing the record both happen inside the try, so a full disk or an unwritable
// folder comes back as a text to show and does not turn a finished run into an exception.
std::optional<std::string> RunJournal::AfterRun(const RunRequest& request,
                                                const RunReport& report) {
    try {
        AppendRunRecord(file_, MakeRunRecord(request, report));
    } catch (const std::exception& error) {
        return std::string("run record not written: ") + error.what();
    }
    return std::nullopt;
}

std::optional<UnrestoredBackup> RunJournal::FindUnrestored(const std::string& port) const {
    return FindUnrestoredBackup(file_, port);
}

}  // namespace ostra
