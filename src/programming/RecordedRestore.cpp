/*
 * Wraps an EEPROM restore so that its success or failure is recorded before the caller learns of
 * it. Execute fills the shared record_ up front, the chip callback adds the name while the restore
 * runs, and Write adds the duration and appends the record. Since record_ is reused, calls on one
 * object must not overlap.
 */
#include "programming/RecordedRestore.h"

#include "platform/Utf8Path.h"
#include "programmer/ProgError.h"
#include "programming/EepromBackup.h"
#include "programming/ErrorText.h"
#include "programming/MemoryJobs.h"

namespace ostra {

RecordedRestore::RecordedRestore(PortOpener& ports, std::filesystem::path recordFile,
                                 std::string program, WallClock clock)
    : ports_(ports),
      recordFile_(std::move(recordFile)),
      program_(std::move(program)),
      clock_(std::move(clock)) {}

std::string RecordedRestore::Execute(
    const std::string& portName, const std::string& backupFile, const ChipJobReport& report,
    const std::function<void(const std::string&)>& recordNotWritten) {
    const auto start = clock_();
    // Clears what an earlier restore left, such as its chip name or error code.
    record_ = {};
    record_.Kind = "restore_eeprom";
    record_.Start = IsoUtcText(start);
    record_.Program = program_;
    record_.Port = portName;
    record_.EepromBackup = Utf8FromPath(RecordedBackupPath(backupFile));
    record_.EepromFromBackup = true;
    // The copy keeps the caller's other settings and replaces only this callback, so a restore
    // that fails after identification still has its chip on record.
    ChipJobReport noting = report;
    noting.ChipIdentified = [this, &report](const std::string& chip) {
        record_.Chip = chip;
        if (report.ChipIdentified) {
            report.ChipIdentified(chip);
        }
    };
    try {
        const std::string chip = RestoreEepromBackup(ports_, portName, backupFile, noting);
        record_.Outcome = "ok";
        Write(start, recordNotWritten);
        return chip;
    } catch (const EProgError& error) {
        record_.Outcome = "link_error";
        record_.Code = error.Code;
        record_.Message = ErrorText(error.Code);
        Write(start, recordNotWritten);
        throw;
    } catch (const std::exception& error) {
        record_.Outcome = "failure";
        record_.Message = error.what();
        Write(start, recordNotWritten);
        throw;
    }
}

void RecordedRestore::Write(std::chrono::system_clock::time_point start,
                            const std::function<void(const std::string&)>& recordNotWritten) {
    record_.DurationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start).count();
    // Write also runs inside the catch blocks of Execute, where an exception escaping from here
    // would replace the restore's own error before it is rethrown.
    try {
        AppendRunRecord(recordFile_, record_);
    } catch (const std::exception& error) {
        if (recordNotWritten) {
            recordNotWritten(std::string("run record not written: ") + error.what());
        }
    }
}

}  // namespace ostra
