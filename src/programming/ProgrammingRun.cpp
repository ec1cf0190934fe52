#include "programming/ProgrammingRun.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "catalog/ItemInfo.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/Instructions.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"
#include "programming/CheckedFirmware.h"
#include "programming/ChipConnection.h"
#include "programming/EepromBackup.h"
#include "programming/EepromReads.h"
#include "programming/ErrorText.h"
#include "programming/FuseReading.h"
#include "programming/NumberText.h"
#include "programming/RunAdvice.h"
#include "programming/RunChecks.h"
#include "programming/RunRecord.h"
#include "programming/VersionSearch.h"

namespace ostra {

namespace {

constexpr int kDefaultPortTime = 100;

// True when the EEPROM read holds a byte that is neither blank nor the backup's: data that
// writing the backup would destroy. A board that an update left erased holds only blank bytes
// and the backup's own, written back before the update stopped.
bool HoldsMoreThan(const uint8_t* read, const std::vector<uint8_t>& backup) {
    for (std::size_t i = 0; i < backup.size(); ++i) {
        if (read[i] != 0xFF && read[i] != backup[i]) {
            return true;
        }
    }
    return false;
}

// One execution of a request, a method per phase; the members are what the phases hand on.
class RunSteps {
  public:
    RunSteps(const RunRequest& request, RunFrontEnd& frontEnd, PortOpener& ports,
             const std::filesystem::path& backupFolder, const ProgrammingRun::WallClock& clock,
             const std::vector<RunStore*>& stores)
        : request_(request),
          parameters_(request.Parameters),
          frontEnd_(frontEnd),
          ports_(request.OpenLine != nullptr ? *request.OpenLine : ports),
          backupFolder_(backupFolder),
          clock_(clock),
          stores_(stores) {}

    RunReport Go();

  private:
    void Log(const std::string& line) { frontEnd_.Hear(run_event::LogLine{line}); }
    // Runs one phase and adds its time to slot.
    template <typename Phase>
    void Timed(int64_t& slot, Phase phase);
    int64_t MillisecondsSince(std::chrono::system_clock::time_point start) const;

    void CheckInputs();
    void Connect();
    void LoadFirmware();
    void WriteFusesAndTiming();
    void ReadEeprom();
    // The backup to write instead of what was read, when there is one: the given one, or an
    // unrestored one the user takes. Keeps what the board held when it is more.
    void ChooseEepromSource();
    // The stores' turn before the erase: each may refuse the run or change the EEPROM that is
    // kept and written back.
    void ShowStoresTheEeprom();
    void SaveBackup();
    void Erase();
    void WriteEeprom();
    void WriteFlash();
    void Finish();
    void Failed(const EProgError& error);

    // Tells the stores how far the EEPROM written back after the erase has verified.
    void EepromProgress(int32_t position, ProgressPhase phase);

    static bool ReportProgress(void* self, int32_t position, int32_t total, ProgressPhase phase);

    const RunRequest& request_;
    const RunParameters& parameters_;
    RunFrontEnd& frontEnd_;
    PortOpener& ports_;
    const std::filesystem::path& backupFolder_;
    const ProgrammingRun::WallClock& clock_;
    const std::vector<RunStore*>& stores_;

    std::unique_ptr<TRavaRava> link_ = std::make_unique<TRavaRava>(&ports_);
    RunReport report_;
    std::optional<EepromBackupImage> source_;  // written instead of what was read
    std::optional<CheckedFirmware> checked_;   // read before the port opens
    std::string fileFault_;                    // a HEX file's fault, with its place
    std::vector<uint8_t> boardEeprom_;         // what the agreed read found
    uint32_t eepromVerified_ = 0;              // written back and verified below this
};

bool RunSteps::ReportProgress(void* self, int32_t position, int32_t total, ProgressPhase phase) {
    auto& steps = *static_cast<RunSteps*>(self);
    steps.EepromProgress(position, phase);
    steps.frontEnd_.Hear(run_event::Progress{position, total, phase});
    return steps.frontEnd_.StopRequested();
}

void RunSteps::EepromProgress(int32_t position, ProgressPhase phase) {
    // The link reports each block's position before it writes it, and moves on only once the
    // block before has verified (or was blank and skipped).
    uint32_t verified = eepromVerified_;
    if (phase == kEepromProgramRunning) {
        verified = static_cast<uint32_t>(position);
    } else if (phase == kEepromProgramEnded) {
        verified = static_cast<uint32_t>(link_->Chip().EepromSize);
    }
    if (verified <= eepromVerified_) {
        return;
    }
    eepromVerified_ = verified;
    for (RunStore* store : stores_) {
        store->EepromVerified(request_, verified, [this](const std::string& line) { Log(line); });
    }
}

template <typename Phase>
void RunSteps::Timed(int64_t& slot, Phase phase) {
    const auto start = clock_();
    try {
        phase();
    } catch (...) {
        slot += MillisecondsSince(start);
        throw;
    }
    slot += MillisecondsSince(start);
}

int64_t RunSteps::MillisecondsSince(std::chrono::system_clock::time_point start) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - start).count();
}

RunReport RunSteps::Go() {
    report_.Start = clock_();
    report_.RunId = NewRunId(report_.Start);
    link_->Progress = {&ReportProgress, this};
    link_->WaitStop = [this] { return frontEnd_.StopRequested(); };
    link_->WaitWatch = [this](unsigned silentMs) {
        frontEnd_.Hear(run_event::LineWaiting{silentMs});
    };
    RunDurations& took = report_.Durations;
    try {
        CheckInputs();
        Timed(took.Connect, [this] { Connect(); });
        Timed(took.Load, [this] { LoadFirmware(); });
        Timed(took.Fuses, [this] { WriteFusesAndTiming(); });
        Timed(took.EepromRead, [this] {
            ReadEeprom();
            ChooseEepromSource();
            ShowStoresTheEeprom();
            SaveBackup();
        });
        Timed(took.Erase, [this] { Erase(); });
        Timed(took.EepromWrite, [this] { WriteEeprom(); });
        Timed(took.FlashWrite, [this] { WriteFlash(); });
        Finish();
    } catch (const EProgError& error) {
        Failed(error);
    } catch (const std::exception& error) {
        report_.Outcome = RunOutcome::kOtherFailure;
        report_.Message = error.what();
    }
    const RunEeprom& eeprom = report_.Eeprom;
    if (eeprom.Erased && !report_.Succeeded()) {
        Log("eeprom backup kept in " + Utf8FromPath(eeprom.Backup));
        Log(ErasedBoardAdvice(request_, eeprom.Backup, eeprom.EraseDone));
    }
    link_.reset();  // closes the port before anyone hears of the end
    report_.Durations.Total = MillisecondsSince(report_.Start);
    for (RunStore* store : stores_) {
        if (const std::optional<std::string> problem = store->AfterRun(request_, report_)) {
            Log(*problem);
        }
    }
    frontEnd_.Hear(run_event::Finished{report_});
    return report_;
}

void RunSteps::CheckInputs() {
    // A fuse or timing text that is no byte must never reach the chip, not even in part.
    CheckRunTexts(parameters_);
    // Nor may a backup that would not put the whole EEPROM back.
    if (!parameters_.EepromFrom.empty()) {
        source_ = LoadEepromBackup(parameters_.EepromFrom);
        report_.Eeprom.Backup = RecordedBackupPath(parameters_.EepromFrom);
        report_.Eeprom.FromBackup = true;
    }
    // Read once and checked here, before the port opens; the image comes from these bytes.
    if (!parameters_.FirmwareSha256.empty()) {
        checked_ = ReadCheckedFirmware(parameters_.FlashFile, parameters_.FirmwareSha256);
    }
    if (request_.Origin.Serial &&
        std::none_of(stores_.begin(), stores_.end(),
                     [](const RunStore* store) { return store->KeepsSerialNumbers(); })) {
        // Only a ledger may hand out a number; without one the board would keep none.
        throw std::runtime_error("serial numbers need the Linux programs for now");
    }
    for (RunStore* store : stores_) {
        store->BeforePort(request_);
    }
}

void RunSteps::Connect() {
    ConnectLink(*link_, parameters_.PortName, [this](const std::string& line) { Log(line); });
    report_.Chip = link_->Chip().Name;
    Log("chip type is " + report_.Chip);
    frontEnd_.Hear(run_event::ChipFound{report_.Chip});
}

void RunSteps::LoadFirmware() {
    Log("loading flash file...");
    const std::string& file = parameters_.FlashFile;
    int32_t size = 0;
    try {
        // The file's bytes are read once: what is loaded is what the record's digest names.
        const std::string bytes = checked_ ? std::move(checked_->Bytes) : ReadFirmwareFile(file);
        report_.Firmware = FileDigest{bytes.size(), Sha256Text(bytes)};
        size = link_->LoadFlashBytes(file, bytes);
    } catch (const HexRecordError& error) {
        // The file's own fault, with its place, for whoever has to mend it.
        fileFault_ = DescribeHexError(file, error);
        throw;
    }
    Log("flash file size is " + std::to_string(size));
    if (request_.Origin.Item) {
        // The item's version text, as the window shows it, from the image that is programmed.
        std::vector<std::string> versions;
        for (const std::string& pattern :
             catalog::VersionPartPatterns(request_.Origin.VersionPattern)) {
            versions.push_back(
                FindVersion(link_->FlashImage().data(), link_->FlashImage().size(), size, pattern));
        }
        report_.VersionText = catalog::JoinVersionParts(versions);
    }
    CheckFirmwareHasData(file, size);
    CheckFirmwareFits(size, link_->Chip());
    if (source_) {
        CheckBackupChip(*source_, parameters_.EepromFrom, report_.Chip);
    }
}

void RunSteps::WriteFusesAndTiming() {
    Log("setting port time to 100");
    link_->SetPortTime(kDefaultPortTime);
    struct Fuse {
        const std::string& Text;
        const char* Name;
        FuseByte Byte;
    };
    for (const Fuse& fuse : {Fuse{parameters_.FuseLo, "Lo", FuseByte::kLow},
                             Fuse{parameters_.FuseHi, "Hi", FuseByte::kHigh},
                             Fuse{parameters_.FuseEx, "Ex", FuseByte::kExtended}}) {
        if (!fuse.Text.empty()) {
            Log(std::string("programming ") + fuse.Name + " fuse " + fuse.Text);
            const int32_t value = ParseNumberText(fuse.Text);
            link_->SendInstruction(WriteFuseInstruction(fuse.Byte, static_cast<uint8_t>(value)));
        }
    }
    if (parameters_.VerifyFuses) {
        CheckWrittenFuses(*link_, {parameters_.FuseLo, parameters_.FuseHi, parameters_.FuseEx},
                          [this](const std::string& line) { Log(line); });
    }
    if (!parameters_.Speed.empty()) {
        Log("setting port time to " + parameters_.Speed);
        link_->SetPortTime(ParseNumberText(parameters_.Speed) & 0xFFFF);
    }
}

void RunSteps::ReadEeprom() {
    if (request_.Origin.Serial) {
        // A locked chip may read blank: it would be given a second number.
        const std::optional<uint8_t> lock = ReadLockByte(*link_);
        if (lock && MemoriesLocked(*lock)) {
            throw std::runtime_error("the chip's memories are locked (lock bits 0x" +
                                     HexByte(*lock) + "): its serial number cannot be read" +
                                     StoppedBeforeEraseText(parameters_));
        }
    }
    Log("reading eeprom...");
    ReadEepromUntilAgreed(*link_, [this](const std::string& line) { Log(line); });
    const auto& image = link_->EepromImage();
    boardEeprom_.assign(image.begin(), image.begin() + link_->Chip().EepromSize);
}

void RunSteps::ChooseEepromSource() {
    const uint8_t* read = link_->EepromImage().data();
    const auto size = static_cast<std::size_t>(link_->Chip().EepromSize);
    if (!source_ && parameters_.OfferUnrestoredBackup &&
        TRavaRava::IsBlank(read, link_->Chip().EepromSize)) {
        for (const RunStore* store : stores_) {
            const std::optional<UnrestoredBackup> unrestored =
                store->FindUnrestored(parameters_.PortName);
            if (!unrestored) {
                continue;
            }
            if (frontEnd_.Decide(run_question::PutBackUnrestored{*unrestored})) {
                const std::string file = Utf8FromPath(unrestored->Backup);
                Log("putting back the eeprom kept in " + file);
                source_ = LoadEepromBackup(file);
                CheckBackupChip(*source_, file, link_->Chip().Name);
                report_.Eeprom.Backup = unrestored->Backup;
                report_.Eeprom.FromBackup = true;
            }
            break;
        }
    }
    if (!source_) {
        return;
    }
    if (HoldsMoreThan(read, source_->Bytes)) {
        // Not what an interrupted update leaves: maybe another board. Its EEPROM is kept too.
        report_.Eeprom.Replaced = SaveEepromBackup(backupFolder_, link_->Chip().Name,
                                                   parameters_.PortName, read, size, clock_());
        Log("the board's eeprom holds data that " + Utf8FromPath(report_.Eeprom.Backup) +
            " lacks; it is kept in " + Utf8FromPath(report_.Eeprom.Replaced));
    }
    link_->SetEepromImage(source_->Bytes);
}

void RunSteps::ShowStoresTheEeprom() {
    if (stores_.empty()) {
        return;
    }
    const auto& image = link_->EepromImage();
    std::vector<uint8_t> eeprom(image.begin(), image.begin() + link_->Chip().EepromSize);
    for (RunStore* store : stores_) {
        BeforeEraseView view{
            link_->Chip(),
            eeprom,
            [this](const std::string& line) { Log(line); },
            boardEeprom_,
            source_ ? report_.Eeprom.Backup : std::filesystem::path(),
            report_,
            [this](const RunQuestion& question) { return frontEnd_.Decide(question); },
            [this] {
                if (report_.Eeprom.Replaced.empty()) {
                    report_.Eeprom.Replaced =
                        SaveEepromBackup(backupFolder_, report_.Chip, parameters_.PortName,
                                         boardEeprom_.data(), boardEeprom_.size(), clock_());
                }
                return report_.Eeprom.Replaced;
            }};
        store->BeforeErase(request_, view);
    }
    link_->SetEepromImage(eeprom);
}

void RunSteps::SaveBackup() {
    if (!source_) {
        // The erase takes the device's EEPROM with it; keep a copy that survives this process.
        report_.Eeprom.Backup = SaveEepromBackup(
            backupFolder_, report_.Chip, parameters_.PortName, link_->EepromImage().data(),
            static_cast<std::size_t>(link_->Chip().EepromSize), clock_());
    }
    for (RunStore* store : stores_) {
        store->BeforeEraseSent(request_, report_);
    }
    frontEnd_.Hear(run_event::BackupSaved{report_.Eeprom.Backup});
}

void RunSteps::Erase() {
    Log("erasing chip");
    report_.Eeprom.Erased = true;
    link_->EraseChip();
    report_.Eeprom.EraseDone = true;
}

void RunSteps::WriteEeprom() {
    Log("programming eeprom...");
    // A backup's blank blocks are written too: the chip may have kept other bytes there.
    link_->WriteEeprom(source_ ? BlankBlocks::kWrite : BlankBlocks::kSkip);
}

void RunSteps::WriteFlash() {
    Log("programming flash...");
    link_->WriteFlash();
}

void RunSteps::Finish() {
    Log("disabling programming mode");
    link_->LeaveProgrammingMode();
    Log("done without any problem.");
}

void RunSteps::Failed(const EProgError& error) {
    report_.Outcome = RunOutcome::kProgError;
    report_.Code = error.Code;
    report_.Message = ErrorText(error.Code);
    report_.SystemError = error.SystemError;
    Log("programming interrupted: " + report_.Message);
    if (error.Code == kFlashProgramError) {
        Log("*** data dump begin ***");
        for (const std::string& line : link_->MismatchLog()) {
            Log(line);
        }
        Log("*** data dump end ***");
    }
    if (!fileFault_.empty()) {
        Log(fileFault_);
    }
}

}  // namespace

ProgrammingRun::ProgrammingRun(PortOpener& ports, std::filesystem::path backupFolder,
                               WallClock clock)
    : ports_(ports), backupFolder_(std::move(backupFolder)), clock_(std::move(clock)) {}

RunReport ProgrammingRun::Execute(const RunRequest& request, RunFrontEnd& frontEnd) {
    return RunSteps(request, frontEnd, ports_, backupFolder_, clock_, stores_).Go();
}

std::filesystem::path DefaultEepromBackupFolder() {
    return FolderOrTemporary(UserDataFolder()) / "eeprom-backups";
}

}  // namespace ostra
