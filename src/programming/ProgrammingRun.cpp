#include "programming/ProgrammingRun.h"

#include <cstdlib>
#include <memory>

#include "platform/UserFolders.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"
#include "programming/EepromBackup.h"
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
    lastBackup_.clear();
    std::filesystem::path backup;
    std::string fileFault;
    bool erasing = false;
    try {
        // A fuse or timing text that is no byte must never reach the chip, not even in part.
        CheckRunTexts(parameters);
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
            size = link->LoadFlashFile(parameters.FlashFile);
        } catch (const HexRecordError& error) {
            // The file's own fault, with its place, for whoever has to mend it.
            fileFault = DescribeHexError(parameters.FlashFile, error);
            throw;
        }
        log("flash file size is " + std::to_string(size));
        CheckFirmwareHasData(parameters.FlashFile, size);
        CheckFirmwareFits(size, link->Chip);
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
        link->ReadEeprom();
        // The erase takes the device's EEPROM with it; keep a copy that survives this process.
        backup = SaveEepromBackup(backupFolder_, chipName, link->EepromImage.data(),
                                  static_cast<std::size_t>(link->Chip.EepromSize), clock_());
        lastBackup_ = backup;
        observer.BackupSaved(backup);
        log("erasing chip");
        erasing = true;
        link->EraseChip();
        log("programming eeprom...");
        link->WriteEeprom();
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
    if (erasing && result.Outcome != RunOutcome::kSucceeded) {
        log("eeprom backup kept in " + backup.string());
    }
    link.reset();  // closes the port before anyone hears of the end
    observer.Finished(result);
    return result;
}

std::filesystem::path DefaultEepromBackupFolder() {
    return FolderOrTemporary(UserDataFolder()) / "eeprom-backups";
}

}  // namespace ostra
