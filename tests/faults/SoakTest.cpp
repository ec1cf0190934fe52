// A thousand updates, each under a random fault from a fixed seed: every one ends as its fault
// says, the device's EEPROM is always on the chip or in a backup that restores, and the process
// holds no more file descriptors or memory at the end than at the start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>

#include "faults/FaultedUpdate.h"
#include "programming/ErrorText.h"

namespace ostra::test {
namespace {

int OpenFileDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Resident set size in bytes, from /proc/self/statm (its second field, in pages).
uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::vector<uint8_t> FirmwareOf(std::size_t size, uint32_t seed) {
    std::vector<uint8_t> firmware(size);
    for (std::size_t i = 0; i < size; ++i) {
        firmware[i] = static_cast<uint8_t>((i * 29 + seed) % 253);
    }
    return firmware;
}

enum class Fault { kNone, kCut, kWrongEcho, kStrayBytes, kLyingFlash, kOutOfStep, kAbort, kCount };

// One random update: a board, a fault and where it strikes, and the result it must give.
class RandomRun {
  public:
    RandomRun(std::vector<std::unique_ptr<FaultedUpdate>>& boards, std::mt19937& random)
        : update_(*boards[random() % boards.size()]) {
        fault_ = static_cast<Fault>(random() % static_cast<unsigned>(Fault::kCount));
        // Anywhere in the exchange, and now and then just past its end.
        position_ = random() % (update_.HealthyBytes() + 2);
        strength_ = static_cast<int>(random() % 13);
        report_ = 1 + static_cast<int>(random() % update_.HealthyReports());
    }

    void Check() {
        update_.PrepareChip();
        sim::ProgrammerSim& programmer = update_.Programmer();
        switch (fault_) {
            case Fault::kCut:
                programmer.Fault().DeadAfter = position_;
                break;
            case Fault::kWrongEcho:
                programmer.Fault().BadEchoAfter = position_;
                break;
            case Fault::kStrayBytes:
                programmer.Fault().GarbageAfter = position_;
                break;
            case Fault::kLyingFlash:
                // The first flash block reads back wrong this many times in a row.
                programmer.CorruptReads({sim::ReadCorruption::Memory::kFlash, 0, strength_});
                break;
            case Fault::kOutOfStep:
                programmer.Target().SetSyncAfter(strength_ * 6);
                break;
            default:
                break;
        }
        const RunRecord record = update_.Run(fault_ == Fault::kAbort ? report_ : 0);
        SCOPED_TRACE(Describe() + ", step " + record.Step);

        ASSERT_TRUE(record.PortClosed);
        const int32_t expected = ExpectedCode(record);
        if (expected < 0) {
            ASSERT_EQ(record.Result.Outcome, RunOutcome::kSucceeded) << record.Result.Message;
            ASSERT_TRUE(update_.ChipUpdated());
            return;
        }
        ASSERT_EQ(record.Result.Outcome, RunOutcome::kProgError);
        ASSERT_EQ(record.Result.Code, expected);
        EXPECT_EQ(record.Result.Message, ErrorText(expected));
        const uint64_t allowance = fault_ == Fault::kCut ? ReadTimeoutUs(record.ShortReadAsked) : 0;
        EXPECT_LE(record.ElapsedUs, update_.HealthyElapsedUs() + allowance);
        if (record.Erased) {
            ASSERT_TRUE(record.Backup.has_value());
            // A backup holds only reads that agreed, so it is always the chip's EEPROM.
            ASSERT_EQ(update_.BackupContents(*record.Backup), update_.EepromBefore());
            ASSERT_TRUE(update_.RestoreAndCompare(*record.Backup));
        } else {
            ASSERT_FALSE(record.Backup.has_value());
            ASSERT_TRUE(update_.ChipUntouched());
        }
    }

  private:
    // The link error the fault must give; -1 for a run that must succeed.
    int32_t ExpectedCode(const RunRecord& record) const {
        const bool pastTheEnd = position_ >= update_.HealthyBytes();
        switch (fault_) {
            case Fault::kCut:
                return pastTheEnd ? -1 : kNotConnected;
            case Fault::kWrongEcho:
                return pastTheEnd ? -1 : kBadEcho;
            case Fault::kStrayBytes:
                if (pastTheEnd || position_ == 0) {
                    return -1;
                }
                // Shifted signature answers name no chip, before anything is written.
                return record.Step == "reading chip type..." && record.Result.Code == kUnknownChip
                           ? kUnknownChip
                           : kBadEcho;
            case Fault::kLyingFlash:
                return strength_ >= 10 ? kFlashProgramError : -1;
            case Fault::kOutOfStep:
                return strength_ * 6 >= 64 ? kProgrammingModeFailed : -1;
            case Fault::kAbort: {
                // A stop asked at a transfer's closing report is not acted on.
                const ProgressPhase phase = record.AbortPhase;
                const bool closing = phase == kEepromReadEnded || phase == kEepromProgramEnded ||
                                     phase == kFlashProgramEnded;
                return closing ? -1 : kAborted;
            }
            default:
                return -1;
        }
    }

    std::string Describe() const {
        return "fault " + std::to_string(static_cast<int>(fault_)) + " at byte " +
               std::to_string(position_) + ", strength " + std::to_string(strength_) + ", report " +
               std::to_string(report_);
    }

    FaultedUpdate& update_;
    Fault fault_;
    uint64_t position_;
    int strength_;
    int report_;
};

TEST(Soak, a_thousand_random_faults_leave_no_descriptor_or_memory_behind) {
    std::vector<std::unique_ptr<FaultedUpdate>> boards;
    for (const Board& board :
         {Board{"ATtiny13", FirmwareOf(1000, 7)}, Board{"AT90S2313", FirmwareOf(2048, 11)},
          Board{"ATmega48", FirmwareOf(3000, 13)}, Board{"ATmega644P", FirmwareOf(5000, 17)}}) {
        boards.push_back(std::make_unique<FaultedUpdate>(board));
    }
    std::mt19937 random(20261216);

    // A first round brings the allocator and the file system caches to their working size.
    for (int i = 0; i < 50; ++i) {
        RandomRun(boards, random).Check();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    const int fdsBefore = OpenFileDescriptors();
    const uint64_t rssBefore = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        RandomRun(boards, random).Check();
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "run " << i;
    }
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int fdsAfter = OpenFileDescriptors();
    const uint64_t rssAfter = ResidentBytes();
    std::cout << "soak: 1000 runs in " << seconds << " s; open descriptors " << fdsBefore << " -> "
              << fdsAfter << "; resident " << rssBefore / 1024 << " KiB -> " << rssAfter / 1024
              << " KiB\n";

    EXPECT_EQ(fdsAfter, fdsBefore);
    // The allocator may keep a few freed blocks mapped (a run's link object alone is 320 KiB);
    // a leak of 2 KiB a run would already pass this. Under AddressSanitizer freed memory sits in
    // its quarantine instead, and LeakSanitizer checks for leaks at the end of the program.
    if (!kAddressSanitizer) {
        EXPECT_LE(rssAfter, rssBefore + 2 * 1024 * 1024);
    }
}

}  // namespace
}  // namespace ostra::test
