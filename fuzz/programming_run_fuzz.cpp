// A whole programming run against a simulated programmer whose faults come from the fuzz input:
// a line that dies, wrong echoes, stray bytes, read-backs that lie, a target out of step, a
// foreign signature, an abort, any fuse and timing texts, any firmware bytes. Whatever happens,
// the run ends once with a proper result, the port is closed, and the device's EEPROM is on the
// chip or in the backup file.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "FuzzInput.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"
#include "programming/ProgrammingRun.h"
#include "sim/ProgrammerSim.h"
#include "sim/SimSerialPort.h"

namespace {

using ostra::sim::ProgrammerSim;

// Opens ports onto one shared simulated programmer, so the harness can set faults before the run
// and inspect the chip after it.
class SimPorts : public ostra::PortOpener {
  public:
    SimPorts(std::shared_ptr<ProgrammerSim> programmer) : programmer_(std::move(programmer)) {}
    ostra::OpenResult Open(const std::string&) override {
        // A programmer still attached to an earlier port refuses a second one, and the run then
        // sees a port in use.
        if (!programmer_->TryAttach()) {
            return {nullptr, ostra::OpenFailure::kInUse, 16};
        }
        return {std::make_unique<ostra::sim::SimSerialPort>(programmer_, clock_),
                ostra::OpenFailure::kNone, 0};
    }

  private:
    std::shared_ptr<ProgrammerSim> programmer_;
    std::shared_ptr<ostra::sim::VirtualClock> clock_ = std::make_shared<ostra::sim::VirtualClock>();
};

class Observer : public ostra::RunFrontEnd {
  public:
    explicit Observer(int abortAtReport) : abortAt_(abortAtReport) {}
    void Hear(const ostra::RunEvent& event) override {
        // Any newer event withdraws a stop that nobody has asked about yet, so the stop stays tied
        // to the chosen report.
        stopNow_ = false;
        if (const auto* line = std::get_if<ostra::run_event::LogLine>(&event)) {
            Log.push_back(line->Text);
        } else if (std::holds_alternative<ostra::run_event::Progress>(event)) {
            // Counts from 1: with abortAt_ 3 the third progress event requests the stop, while 0
            // matches no report and lets the run go on.
            stopNow_ = ++reports_ == abortAt_;
        } else if (const auto* end = std::get_if<ostra::run_event::Finished>(&event)) {
            ++FinishedCalls;
            Result = end->Report;
        }
    }
    // Asked right after the report that is to stop the run.
    bool StopRequested() override { return std::exchange(stopNow_, false); }
    bool Logged(const std::string& line) const {
        return std::find(Log.begin(), Log.end(), line) != Log.end();
    }

    std::vector<std::string> Log;
    int FinishedCalls = 0;
    ostra::RunReport Result;

  private:
    int abortAt_;
    int reports_ = 0;
    bool stopNow_ = false;
};

const std::filesystem::path& Scratch() {
    // Built once per process; the process id in the name keeps parallel fuzzing processes out of
    // each other's files.
    static const std::filesystem::path path = [] {
        const std::filesystem::path shm = "/dev/shm";
        const auto base =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        auto folder = base / ("ostra-run-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return path;
}

// Stays active in every build, where assert would vanish under NDEBUG; the abort makes the fuzzer
// keep the input.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The EEPROM image a backup file holds, blank where the file gives nothing.
std::vector<uint8_t> BackupContents(const std::filesystem::path& file, std::size_t size) {
    std::vector<uint8_t> contents(size, 0xFF);
    ostra::LoadHexFile(file.string(), contents.data(), static_cast<int32_t>(size));
    return contents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ostra::fuzz::FuzzInput input(data, size);
    const ostra::ChipInfo& chip = ostra::ChipTable[input.Byte() % ostra::kChipCount];
    auto programmer = std::make_shared<ProgrammerSim>(chip);
    ostra::sim::Faults& faults = programmer->Fault();

    // Each bit switches one fault on, so the checks after the run can tell which results have a
    // cause. A byte of 0x41 gives a dying line and a foreign signature.
    const uint8_t kinds = input.Byte();
    const bool dead = kinds & 0x01, garbage = kinds & 0x02, badEcho = kinds & 0x04,
               silent = kinds & 0x08, corrupt = kinds & 0x10, outOfStep = kinds & 0x20,
               foreign = kinds & 0x40, abort = kinds & 0x80;
    // Input is used up only for faults that are on, so one changed bit in kinds shifts the meaning
    // of the bytes after it.
    if (dead) {
        faults.DeadAfter = input.Word();
    }
    if (garbage) {
        faults.GarbageAfter = input.Word();
        const std::string bytes = input.Text(4);
        faults.Garbage.assign(bytes.begin(), bytes.end());
    }
    faults.BadEcho = badEcho;
    faults.Silent = silent;
    bool eepromLies = false;
    if (corrupt) {
        const bool eeprom = input.Flag();
        const int32_t memorySize = eeprom ? chip.EepromSize : chip.FlashSize;
        // Steps of 32 spread the address over large memories, and the remainder keeps it inside:
        // word 33 on a 1024-byte memory gives 1056 % 1024 = 32.
        const uint32_t address = input.Word() * 32u % static_cast<uint32_t>(memorySize);
        eepromLies = eeprom;
        programmer->CorruptReads({eeprom ? ostra::sim::ReadCorruption::Memory::kEeprom
                                         : ostra::sim::ReadCorruption::Memory::kFlash,
                                  address, input.Byte() % 12});
    }
    if (outOfStep) {
        programmer->Target().SetSyncAfter(input.Byte());
    }
    if (foreign) {
        // Read in a statement of its own because C++ leaves the evaluation order of arguments
        // open; with both reads in the call, one input could give different signatures under
        // different compilers.
        const uint8_t first = input.Byte();
        programmer->Target().SetSignature(first, input.Byte());
    }
    const int abortAt = abort ? input.Word() : 0;

    ostra::RunParameters parameters{"SIM", (Scratch() / "firmware.bin").string(), "", "", "", ""};
    const uint8_t texts = input.Byte();
    // Bits not set leave their text empty: 0x05 fills FuseLo and FuseEx but neither FuseHi nor
    // Speed.
    for (auto [bit, text] : {std::pair{1, &parameters.FuseLo},
                             {2, &parameters.FuseHi},
                             {4, &parameters.FuseEx},
                             {8, &parameters.Speed}}) {
        if (texts & bit) {
            *text = input.Text(10);
        }
    }
    if (texts & 0x10) {
        parameters.FlashFile = (Scratch() / "firmware.hex").string();
    }

    const uint8_t seed = input.Byte();
    // Neighbouring cells differ by 5 modulo 256, so 256 cells in a row are all different and a
    // shifted or misplaced byte shows up. Seed 250 gives 250, 255, 4.
    for (std::size_t i = 0; i < programmer->Target().Eeprom().size(); ++i) {
        programmer->Target().Eeprom()[i] = static_cast<uint8_t>(seed + i * 5);
    }
    // A filler unlike the erased value 0xFF, so an untouched flash can be told from an erased one.
    std::fill(programmer->Target().Flash().begin(), programmer->Target().Flash().end(), 0x5A);
    const std::vector<uint8_t> eepromBefore = programmer->Target().Eeprom();
    const std::vector<uint8_t> firmware = input.Rest();
    {
        // The stream has a block of its own: leaving it closes the file and flushes the bytes
        // before the run reads them.
        std::ofstream out(parameters.FlashFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(firmware.data()),
                  static_cast<std::streamsize>(firmware.size()));
    }

    SimPorts ports(programmer);
    Observer observer(abortAt);
    const std::filesystem::path backups = Scratch() / "backups";
    const ostra::RunReport result =
        ostra::ProgrammingRun(ports, backups).Execute({parameters, {}}, observer);

    Require(observer.FinishedCalls == 1);
    Require(observer.Result.Outcome == result.Outcome && observer.Result.Code == result.Code);
    Require(programmer->TryAttach());  // the port was closed
    // Each error needs an injected fault that can cause it; an error without one is a failure of
    // the run. Stray bytes excuse many of the codes, since they can pass for a wrong answer.
    if (result.Outcome == ostra::RunOutcome::kProgError) {
        Require(result.Message == ostra::ErrorText(result.Code));
        Require(observer.Logged("programming interrupted: " + result.Message));
        switch (result.Code) {
            case ostra::kAborted:
                Require(abort);
                break;
            case ostra::kBadEcho:
                Require(badEcho || garbage);
                break;
            case ostra::kNotConnected:
                Require(dead || silent || garbage);
                break;
            case ostra::kProgrammingModeFailed:
                Require(outOfStep || garbage || dead || silent || badEcho);
                break;
            case ostra::kUnknownChip:
                Require(foreign || garbage);
                break;
            case ostra::kFlashProgramError:
            case ostra::kEepromProgramError:
                Require(corrupt || garbage);
                break;
            case ostra::kAddressOutOfRange:
            case ostra::kBadChecksum:
                Require(texts & 0x10);  // only Intel HEX files carry addresses and checksums
                break;
            default:
                std::abort();
        }
    }

    // Stray bytes and lying EEPROM read-backs can feed the run wrong data without any error:
    // the wire has no checksum. Every other fault must leave the EEPROM recoverable.
    const bool erased = observer.Logged("erasing chip");
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(backups)) {
        for (const auto& entry : std::filesystem::directory_iterator(backups)) {
            files.push_back(entry.path());
        }
    }
    // A run that logged the erase leaves exactly one backup, and a run that ended before it leaves
    // none. The count relies on the folder being empty when the input starts.
    Require(files.size() == (erased ? 1u : 0u));
    if (!garbage && !eepromLies) {
        if (!erased) {
            Require(programmer->Target().Eeprom() == eepromBefore);
            Require(std::all_of(programmer->Target().Flash().begin(),
                                programmer->Target().Flash().end(),
                                [](uint8_t b) { return b == 0x5A; }));
        } else {
            // After an erase the run may have stopped anywhere, even before the EEPROM was written
            // back, so the backup has to hold the original whatever the outcome.
            Require(BackupContents(files[0], eepromBefore.size()) == eepromBefore);
        }
        if (result.Outcome == ostra::RunOutcome::kSucceeded) {
            Require(programmer->Target().Eeprom() == eepromBefore);
            // Only a raw binary can be compared byte for byte; the bytes of an Intel HEX file are
            // text, not the flash contents.
            if (!(texts & 0x10)) {
                // Firmware longer than the flash is compared only as far as it fits, and an empty
                // file compares nothing.
                const std::size_t written =
                    std::min(firmware.size(), programmer->Target().Flash().size());
                Require(std::equal(firmware.begin(), firmware.begin() + written,
                                   programmer->Target().Flash().begin()));
            }
        }
    }
    // The folder outlives this call, so a leftover backup would break the file count for the next
    // input.
    for (const auto& file : files) {
        std::filesystem::remove(file);
    }
    return 0;
}
