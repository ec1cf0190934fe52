#include "programming/ProgrammingRun.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/ShellArgument.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"
#include "programming/CheckedFirmware.h"
#include "programming/EepromReads.h"
#include "programming/ErrorText.h"
#include "programming/FuseReading.h"
#include "programming/NumberText.h"
#include "programming/RunChecks.h"

namespace ostra {

namespace {

constexpr int kDefaultPortTime = 100;

bool ReportToObserver(void* observer, int32_t position, int32_t total, ProgressPhase phase) {
    return static_cast<RunObserver*>(observer)->Progress(position, total, phase);
}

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

}  // namespace

ProgrammingRun::ProgrammingRun(PortOpener& ports, std::filesystem::path backupFolder,
                               WallClock clock)
    : ports_(ports), backupFolder_(std::move(backupFolder)), clock_(std::move(clock)) {}

RunResult ProgrammingRun::Execute(const RunParameters& parameters, RunObserver& observer) {
    auto link = std::make_unique<TRavaRava>(&ports_);
    auto log = [&observer](const std::string& line) { observer.LogLine(line); };
    observer.ClearLog();
    link->Progress = {&ReportToObserver, &observer};
    link->WaitStop = [&observer] { return observer.StopWaiting(); };
    link->WaitWatch = [&observer](unsigned silentMs) { observer.LineWaiting(silentMs); };

    RunResult result;
    eeprom_ = {};
    checkedDigest_.reset();
    std::string fileFault;
    bool erased = false;  // the erase is known to be done, not only begun
    try {
        // A fuse or timing text that is no byte must never reach the chip, not even in part.
        CheckRunTexts(parameters);
        // Nor may a backup that would not put the whole EEPROM back.
        std::optional<EepromBackupImage> given;
        if (!parameters.EepromFrom.empty()) {
            given = LoadEepromBackup(parameters.EepromFrom);
            eeprom_.Backup = RecordedBackupPath(parameters.EepromFrom);
            eeprom_.FromBackup = true;
        }
        // Read once and checked here, before the port opens; the image comes from these bytes.
        std::optional<CheckedFirmware> firmware;
        if (!parameters.FirmwareSha256.empty()) {
            firmware = ReadCheckedFirmware(parameters.FlashFile, parameters.FirmwareSha256);
            checkedDigest_ = FileDigest{firmware->Bytes.size(), firmware->Sha256};
        }
        log("opening serial port " + parameters.PortName);
        link->OpenPort(parameters.PortName);
        log("reseting programmer");
        link->ResetProgrammer();
        log("setting port time to 100");
        link->SetPortTime(kDefaultPortTime);
        log("enabling programming mode");
        link->EnterProgrammingMode();
        log("reading chip type...");
        const std::string chipName = link->ReadChipType();
        log("chip type is " + chipName);
        observer.ChipIdentified(chipName);
        log("loading flash file...");
        int32_t size = 0;
        try {
            size = firmware ? link->LoadFlashBytes(parameters.FlashFile, firmware->Bytes)
                            : link->LoadFlashFile(parameters.FlashFile);
        } catch (const HexRecordError& error) {
            // The file's own fault, with its place, for whoever has to mend it.
            fileFault = DescribeHexError(parameters.FlashFile, error);
            throw;
        }
        log("flash file size is " + std::to_string(size));
        CheckFirmwareHasData(parameters.FlashFile, size);
        CheckFirmwareFits(size, link->Chip);
        if (given) {
            CheckBackupChip(*given, parameters.EepromFrom, chipName);
        }
        log("setting port time to 100");
        link->SetPortTime(kDefaultPortTime);

        struct Fuse {
            const std::string& Text;
            const char* Name;
            uint8_t Instruction;
        };
        for (const Fuse& fuse :
             {Fuse{parameters.FuseLo, "Lo", 0xA0}, Fuse{parameters.FuseHi, "Hi", 0xA8},
              Fuse{parameters.FuseEx, "Ex", 0xA4}}) {
            if (!fuse.Text.empty()) {
                log(std::string("programming ") + fuse.Name + " fuse " + fuse.Text);
                const int32_t value = ParseNumberText(fuse.Text);
                link->SendInstruction(0xAC, fuse.Instruction, 0x00,
                                      static_cast<uint8_t>(value & 0xFF), 10);
            }
        }
        if (parameters.VerifyFuses) {
            CheckWrittenFuses(*link, {parameters.FuseLo, parameters.FuseHi, parameters.FuseEx},
                              log);
        }
        if (!parameters.Speed.empty()) {
            log("setting port time to " + parameters.Speed);
            link->SetPortTime(ParseNumberText(parameters.Speed) & 0xFFFF);
        }

        log("reading eeprom...");
        ReadEepromUntilAgreed(*link, log);
        const auto eepromSize = static_cast<std::size_t>(link->Chip.EepromSize);
        const std::optional<EepromBackupImage> source =
            ChooseEepromSource(parameters, std::move(given), *link, observer, log);
        if (source) {
            std::copy(source->Bytes.begin(), source->Bytes.end(), link->EepromImage.begin());
        } else {
            // The erase takes the device's EEPROM with it; keep a copy that survives this
            // process.
            eeprom_.Backup = SaveEepromBackup(backupFolder_, chipName, parameters.PortName,
                                              link->EepromImage.data(), eepromSize, clock_());
        }
        observer.BackupSaved(eeprom_.Backup);
        log("erasing chip");
        eeprom_.Erased = true;
        link->EraseChip();
        erased = true;
        log("programming eeprom...");
        // A backup's blank blocks are written too: the chip may have kept other bytes there.
        link->WriteEeprom(source ? BlankBlocks::kWrite : BlankBlocks::kSkip);
        log("programming flash...");
        link->WriteFlash();
        log("disabling programming mode");
        link->LeaveProgrammingMode();
        log("done without any problem.");
    } catch (const EProgError& error) {
        result = {RunOutcome::kProgError, error.Code, ErrorText(error.Code), error.SystemError};
        log("programming interrupted: " + result.Message);
        if (error.Code == kFlashProgramError) {
            log("*** data dump begin ***");
            for (const std::string& line : link->MismatchLog) {
                log(line);
            }
            log("*** data dump end ***");
        }
        if (!fileFault.empty()) {
            log(fileFault);
        }
    } catch (const std::exception& error) {
        result = {RunOutcome::kOtherFailure, 0, error.what()};
    }
    if (eeprom_.Erased && result.Outcome != RunOutcome::kSucceeded) {
        log("eeprom backup kept in " + Utf8FromPath(eeprom_.Backup));
        log(ErasedBoardAdvice(parameters, eeprom_.Backup, erased));
    }
    link.reset();  // closes the port before anyone hears of the end
    observer.Finished(result);
    return result;
}

std::optional<EepromBackupImage> ProgrammingRun::ChooseEepromSource(
    const RunParameters& parameters, std::optional<EepromBackupImage> given, const TRavaRava& link,
    RunObserver& observer, const std::function<void(const std::string&)>& log) {
    const uint8_t* read = link.EepromImage.data();
    const auto size = static_cast<std::size_t>(link.Chip.EepromSize);
    if (!given && parameters.OfferUnrestoredBackup && unrestoredLookup_ &&
        TRavaRava::IsBlank(read, link.Chip.EepromSize)) {
        const std::optional<UnrestoredBackup> unrestored = unrestoredLookup_(parameters.PortName);
        if (unrestored && observer.UseUnrestoredBackup(*unrestored)) {
            const std::string file = Utf8FromPath(unrestored->Backup);
            given = LoadEepromBackup(file);
            CheckBackupChip(*given, file, link.Chip.Name);
            eeprom_.Backup = unrestored->Backup;
            eeprom_.FromBackup = true;
        }
    }
    if (given && HoldsMoreThan(read, given->Bytes)) {
        // Not what an interrupted update leaves: maybe another board. Its EEPROM is kept too.
        eeprom_.Replaced = SaveEepromBackup(backupFolder_, link.Chip.Name, parameters.PortName,
                                            read, size, clock_());
        log("the board's eeprom holds data that " + Utf8FromPath(eeprom_.Backup) +
            " lacks; it is kept in " + Utf8FromPath(eeprom_.Replaced));
    }
    return given;
}

std::string CommandWithBackup(const RunParameters& parameters,
                              const std::filesystem::path& backup) {
    std::string command = "ostra-cli program --port " + ShellArgument(parameters.PortName) +
                          " --firmware " + ShellArgument(parameters.FlashFile);
    for (const auto& [option, value] : {std::pair{" --fuse-lo ", &parameters.FuseLo},
                                        std::pair{" --fuse-hi ", &parameters.FuseHi},
                                        std::pair{" --fuse-ex ", &parameters.FuseEx},
                                        std::pair{" --speed ", &parameters.Speed}}) {
        if (!value->empty()) {
            command += option + ShellArgument(*value);
        }
    }
    if (parameters.VerifyFuses) {
        command += " --verify-fuses";
    }
    return command + " --eeprom-from " + ShellArgument(Utf8FromPath(backup));
}

std::string ErasedBoardAdvice(const RunParameters& parameters, const std::filesystem::path& backup,
                              bool eraseDone) {
    // A line that fails on the erase instruction leaves unknown whether the chip got it.
    return std::string(eraseDone ? "the board is erased"
                                 : "the board may be erased (the erase was under way)") +
           " and its update did not finish; its EEPROM is kept in " + Utf8FromPath(backup) +
           "; to finish the update, run: " + CommandWithBackup(parameters, backup);
}

std::filesystem::path DefaultEepromBackupFolder() {
    return FolderOrTemporary(UserDataFolder()) / "eeprom-backups";
}

}  // namespace ostra
