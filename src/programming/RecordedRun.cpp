/*
 * Runs one programming request with an observer placed between the run and the caller's observer.
 * Execute first records what is known beforehand: the origin, the parameters and a digest of the
 * firmware file. Reports then pass through RecordingObserver, which notes the chip and, at
 * Finished, the outcome. Its callback adds what only the run knows and appends the record, and
 * only then does the caller's observer hear the end.
 */
#include "programming/RecordedRun.h"

#include "platform/FileDigest.h"
#include "platform/Utf8Path.h"

namespace ostra {

namespace {

// Passes every report on, noting the chip, and writes the record just before the end is heard.
class RecordingObserver : public RunObserver {
  public:
    // Both references are kept, not copied, so the observer and the record must outlive this
    // object.
    RecordingObserver(RunObserver& inner, RunRecord& record, std::function<void()> writeRecord)
        : inner_(inner), record_(record), writeRecord_(std::move(writeRecord)) {}

    void ClearLog() override { inner_.ClearLog(); }
    void LogLine(const std::string& line) override { inner_.LogLine(line); }
    void ChipIdentified(const std::string& name) override {
        record_.Chip = name;
        inner_.ChipIdentified(name);
    }
    bool Progress(int32_t position, int32_t total, ProgressPhase phase) override {
        return inner_.Progress(position, total, phase);
    }
    bool StopWaiting() override { return inner_.StopWaiting(); }
    void LineWaiting(unsigned silentMs) override { inner_.LineWaiting(silentMs); }
    void BackupSaved(const std::filesystem::path& path) override { inner_.BackupSaved(path); }
    bool UseUnrestoredBackup(const UnrestoredBackup& backup) override {
        return inner_.UseUnrestoredBackup(backup);
    }
    // The order matters: outcome and message must be in the record before writeRecord_ appends it,
    // and the inner observer hears the end last, so it can already count on the attempt to write
    // being over.
    void Finished(const RunResult& result) override {
        switch (result.Outcome) {
            case RunOutcome::kSucceeded:
                record_.Outcome = "ok";
                break;
            case RunOutcome::kProgError:
                // Only this outcome carries a code; for the others the field keeps the value that
                // the reset in Execute gave it.
                record_.Outcome = "link_error";
                record_.Code = result.Code;
                break;
            case RunOutcome::kOtherFailure:
                record_.Outcome = "failure";
                break;
        }
        record_.Message = result.Message;
        writeRecord_();
        inner_.Finished(result);
    }

  private:
    RunObserver& inner_;
    RunRecord& record_;
    std::function<void()> writeRecord_;
};

}  // namespace

RecordedRun::RecordedRun(PortOpener& ports, std::filesystem::path backupFolder,
                         std::filesystem::path recordFile, ProgrammingRun::WallClock clock)
    : ports_(ports),
      backupFolder_(std::move(backupFolder)),
      recordFile_(std::move(recordFile)),
      clock_(std::move(clock)) {}

RunResult RecordedRun::Execute(const RunParameters& parameters, const RunOrigin& origin,
                               RunObserver& observer) {
    const auto start = clock_();
    // Starts from an empty record, so that optional details of an earlier run, such as its chip or
    // digest, cannot show up in this one.
    record_ = {};
    record_.Start = IsoUtcText(start);
    record_.Program = origin.Program;
    record_.Port = parameters.PortName;
    record_.Item = origin.Item;
    record_.ItemName = origin.ItemName;
    record_.Firmware = parameters.FlashFile;
    // Taken before the run so that one ending without a checked digest still names its image. If
    // no digest can be had, size and hash stay at their defaults.
    if (const std::optional<FileDigest> digest = DigestFile(PathFromUtf8(parameters.FlashFile))) {
        record_.FirmwareSize = digest->Size;
        record_.FirmwareSha256 = digest->Sha256;
    }
    record_.Version = origin.VersionText;
    record_.FuseLo = parameters.FuseLo;
    record_.FuseHi = parameters.FuseHi;
    record_.FuseEx = parameters.FuseEx;
    record_.Speed = parameters.Speed;

    ProgrammingRun run(ports_, backupFolder_, clock_);
    // The lookup reads the same log file that this run's record is appended to, so records of
    // earlier runs decide which backup is found for a port.
    run.SetUnrestoredLookup(
        [this](const std::string& port) { return FindUnrestoredBackup(recordFile_, port); });
    // Called from Finished, not here: the values are read from the run at its end. The captures
    // are references to locals of Execute, which stay valid because the observer is used only
    // within this call.
    RecordingObserver recording(observer, record_, [&]() {
        const RunEeprom& eeprom = run.Eeprom();
        record_.EepromBackup = Utf8FromPath(eeprom.Backup);
        record_.EepromFromBackup = eeprom.FromBackup;
        record_.Erased = eeprom.Erased;
        record_.EepromReplaced = Utf8FromPath(eeprom.Replaced);
        // The bytes the run checked and programmed, whatever the file holds by now.
        if (const std::optional<FileDigest>& checked = run.CheckedDigest()) {
            record_.FirmwareSize = checked->Size;
            record_.FirmwareSha256 = checked->Sha256;
        }
        // Measured up to the moment of writing: a start at 10:00:00.000 and a clock now at
        // 10:00:02.350 give 2350.
        record_.DurationMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start).count();
        // A failed append is caught here so that Finished still reaches the caller's observer. The
        // log line goes out before it, while the run is still open for the listener.
        try {
            AppendRunRecord(recordFile_, record_);
        } catch (const std::exception& error) {
            observer.LogLine(std::string("run record not written: ") + error.what());
        }
    });
    return run.Execute(parameters, recording);
}

}  // namespace ostra
