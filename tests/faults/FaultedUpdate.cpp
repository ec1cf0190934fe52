/*
 * Runs complete firmware updates against a simulated programmer and chip, and records what each
 * run reported and left behind. The constructor first performs one update without a fault; its
 * byte count, virtual time and number of reports are the yardsticks by which callers place faults
 * and judge later runs. For each further run a caller prepares the chip, sets a fault on the
 * programmer, calls Run and then inspects the chip or the backup. PrepareChip replaces the whole
 * opener, so a fault must be set after it, and references taken from the earlier opener must not
 * be used again.
 */
#include "faults/FaultedUpdate.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "programmer/FirmwareLoader.h"
#include "programming/MemoryJobs.h"

namespace ostra::test {

namespace {

// The text goes into the job as a user would enter it and the number is compared with the chip
// afterwards, so the two must change together.
constexpr const char* kFuseHiText = "0xD8";
constexpr uint8_t kFuseHi = 0xD8;

// Backups are written durably (fsync); thousands of them cost little in a memory-backed folder.
std::filesystem::path ScratchParent() {
    const std::filesystem::path shm = "/dev/shm";
    // With an error code a missing folder simply yields false instead of an exception, and the
    // ordinary temporary folder is used.
    std::error_code error;
    return std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
}

// Listens to one run and files its events in the caller's record, which is held by reference and
// so must outlive the recorder.
class Recorder : public RunFrontEnd {
  public:
    Recorder(RunRecord& record, int stopAt, std::function<void(int32_t, ProgressPhase)> onReport)
        : record_(record), stopAt_(stopAt), onReport_(std::move(onReport)) {}
    void Hear(const RunEvent& event) override {
        // An uncollected stop lapses at the next event, so a request belongs only to the report
        // just heard.
        stopNow_ = false;
        if (const auto* line = std::get_if<run_event::LogLine>(&event)) {
            record_.Log.push_back(line->Text);
        } else if (const auto* report = std::get_if<run_event::Progress>(&event)) {
            if (onReport_) {
                onReport_(report->Position, report->Phase);
            }
            // The count rises before the comparison: 1 stops at the first report, while 0 matches
            // none and lets the run finish.
            if (++record_.Reports == stopAt_) {
                record_.AbortPhase = report->Phase;
                stopNow_ = true;
            }
        } else if (const auto* end = std::get_if<run_event::Finished>(&event)) {
            record_.Result = end->Report;
        }
    }
    // Asked right after the report that is to stop the run.
    bool StopRequested() override { return std::exchange(stopNow_, false); }

  private:
    RunRecord& record_;
    int stopAt_;
    std::function<void(int32_t, ProgressPhase)> onReport_;
    bool stopNow_ = false;
};

}  // namespace

FaultedUpdate::FaultedUpdate(Board board) : board_(std::move(board)), dir_(ScratchParent()) {
    firmwareFile_ = dir_ / "firmware.bin";
    WriteFileText(firmwareFile_, std::string(board_.Firmware.begin(), board_.Firmware.end()));

    PrepareChip();
    // Read after PrepareChip, which creates the opener that holds this clock.
    const uint64_t start = ports_->Clock->Microseconds;
    RunRecord healthy;
    // Pairs each flash write position with the bytes the programmer had received by then;
    // BytesBeforeFlashAt looks these pairs up in order of arrival.
    Recorder recorder(healthy, 0, [this](int32_t position, ProgressPhase phase) {
        if (phase == kFlashProgramRunning) {
            flashReportBytes_.emplace_back(position, ports_->Programmer->ReceivedCount());
        }
    });
    ProgrammingRun run(*ports_, dir_ / "healthy-backups");
    // The chip is checked as well as the outcome, so the yardsticks cannot come from a run that
    // only claimed success.
    if (run.Execute({{"SIM", firmwareFile_.string(), "", kFuseHiText, "", ""}, {}}, recorder)
                .Outcome != RunOutcome::kSucceeded ||
        !ChipUpdated()) {
        throw std::runtime_error("the update fails without a fault on " + board_.Chip);
    }
    healthyBytes_ = ports_->Programmer->ReceivedCount();
    healthyElapsedUs_ = ports_->Clock->Microseconds - start;
    healthyReports_ = healthy.Reports;
    std::filesystem::remove_all(dir_ / "healthy-backups");
    PrepareChip();
}

void FaultedUpdate::PrepareChip() {
    ports_ = std::make_unique<SimOpener>(board_.Chip);
    auto& eeprom = ports_->Target().Eeprom();
    for (std::size_t i = 0; i < eeprom.size(); ++i) {
        // Since 7 is odd, any 256 neighbouring bytes all differ (3, 10, 17 and so on; byte 37
        // wraps from 262 to 6), which exposes a shifted read.
        eeprom[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    auto& flash = ports_->Target().Flash();
    for (std::size_t i = 0; i < flash.size(); ++i) {
        // The remainder is at most 60 and fits below bit 6, so values run from 0x40 to 0x7C. None
        // is 0xFF, which keeps old firmware distinct from erased flash.
        flash[i] = static_cast<uint8_t>(0x40 | (i % 61));
    }
    eepromBefore_ = eeprom;
    flashBefore_ = flash;
}

// Works on the chip and faults as they stand; it neither refills the memories nor clears a fault.
RunRecord FaultedUpdate::Run(int stopAtReport) {
    RunRecord record;
    Recorder recorder(record, stopAtReport, nullptr);
    const std::filesystem::path backups = dir_ / "backups";
    // Emptied first, so that a backup found afterwards can only come from this run.
    std::filesystem::remove_all(backups);
    ports_->Programmer->Log().Clear();
    const uint64_t start = ports_->Clock->Microseconds;
    const RunReport result =
        ProgrammingRun(*ports_, backups)
            .Execute({{"SIM", firmwareFile_.string(), "", kFuseHiText, "", ""}, {}}, recorder);
    record.ElapsedUs = ports_->Clock->Microseconds - start;
    record.PortClosed = !ports_->PortOpen();
    // The result arrives twice, as the return value and in the Finished event; if they disagree,
    // the record is no basis for a test.
    if (result.Outcome != record.Result.Outcome || result.Code != record.Result.Code) {
        throw std::logic_error("the run's result differs from what it reported");
    }
    for (const sim::LineEvent& event : ports_->Log().Events()) {
        // For example, 3 bytes received of 5 requested count as one short read and raise
        // ShortReadAsked to at least 5.
        if (event.Type == sim::LineEvent::Kind::kRead && event.Bytes.size() < event.Requested) {
            ++record.ShortReads;
            record.ShortReadAsked = std::max(record.ShortReadAsked, event.Requested);
        }
    }
    const std::string interrupted = "programming interrupted: ";
    std::vector<std::string> steps;
    for (const std::string& line : record.Log) {
        // This line tells how the run ended and is not a step, so the last step before it stays in
        // the record.
        if (line.rfind(interrupted, 0) == 0) {
            break;
        }
        // Lines that carry a changing value are cut to a fixed name, so callers can compare steps
        // by equality.
        std::string step = line.rfind("programming Hi fuse ", 0) == 0 ? "programming Hi fuse"
                           : line.rfind("eeprom read ", 0) == 0       ? "reading eeprom again"
                                                                      : line;
        // The timing value 100 is sent twice; the second time after the firmware loaded.
        if (std::find(steps.begin(), steps.end(), step) != steps.end()) {
            step += " again";
        }
        steps.push_back(step);
        record.Step = step;
        record.Erased = record.Erased || line == "erasing chip";
    }
    if (std::filesystem::exists(backups)) {
        for (const auto& entry : std::filesystem::directory_iterator(backups)) {
            record.Backup = entry.path();
        }
    }
    return record;
}

// Takes the first report at or past the address: with reports at 0 and 64, address 10 gives the
// count at 64. An address beyond the last report gives the whole run's count.
uint64_t FaultedUpdate::BytesBeforeFlashAt(int32_t address) const {
    for (const auto& [position, bytes] : flashReportBytes_) {
        if (position >= address) {
            return bytes;
        }
    }
    return healthyBytes_;
}

std::vector<uint8_t> FaultedUpdate::BackupContents(const std::filesystem::path& file) const {
    std::vector<uint8_t> contents(eepromBefore_.size(), 0xFF);
    LoadHexFile(file.string(), contents.data(), static_cast<int32_t>(contents.size()));
    return contents;
}

bool FaultedUpdate::RestoreAndCompare(const std::filesystem::path& file) {
    ports_->Programmer->Fault() = sim::Faults{};
    // Whatever the failed run left there, and every byte different: the restore must replace.
    for (std::size_t i = 0; i < eepromBefore_.size(); ++i) {
        // Inverting changes every bit, 3 becoming 252 for instance, so a byte the restore skips
        // cannot match by chance.
        ports_->Target().Eeprom()[i] = static_cast<uint8_t>(~eepromBefore_[i]);
    }
    RestoreEepromBackup(*ports_, "SIM", file.string());
    return ports_->Target().Eeprom() == eepromBefore_;
}

bool FaultedUpdate::ChipUntouched() {
    return ports_->Target().Eeprom() == eepromBefore_ && ports_->Target().Flash() == flashBefore_;
}

bool FaultedUpdate::ChipUpdated() {
    const auto& flash = ports_->Target().Flash();
    // Firmware longer than the flash is compared only as far as the flash reaches.
    const std::size_t size = std::min(board_.Firmware.size(), flash.size());
    // The old flash pattern has no 0xFF, so any old byte left behind the new firmware fails the
    // last condition.
    return ports_->Target().Eeprom() == eepromBefore_ && ports_->Target().Fuses()[1] == kFuseHi &&
           std::equal(board_.Firmware.begin(), board_.Firmware.begin() + size, flash.begin()) &&
           std::all_of(flash.begin() + size, flash.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace ostra::test
