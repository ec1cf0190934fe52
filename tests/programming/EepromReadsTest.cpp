// The EEPROM copy a run keeps across the erase comes only from two reads in a row that agree:
// a bit spoiled or a byte doubled on the line anywhere in the reads never reaches the backup or,
// after the erase, the chip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "programmer/FirmwareLoader.h"
#include "programming/ProgrammingRun.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An ATtiny13: 64 bytes of EEPROM, so that every byte of both reads is tried.
class EepromReadsTest : public ::testing::Test {
  protected:
    static constexpr uint64_t kEepromSize = 64;

    void SetUp() override {
        std::string firmware(512, '\0');
        for (std::size_t i = 0; i < firmware.size(); ++i) {
            firmware[i] = static_cast<char>(i * 5 + 1);
        }
        test::WriteFileText(dir / "fw.bin", firmware);
    }

    // A fresh board with an EEPROM worth keeping, and one run on it.
    RunReport Run(const std::function<void(sim::Faults&)>& fault) {
        ports = std::make_unique<SimOpener>("ATtiny13");
        for (std::size_t i = 0; i < kEepromSize; ++i) {
            ports->Target().Eeprom()[i] = static_cast<uint8_t>(i * 11 + 5);
        }
        eepromBefore = ports->Target().Eeprom();
        flashBefore = ports->Target().Flash();
        fault(ports->Programmer->Fault());
        std::filesystem::remove_all(dir / "backups");
        observer = {};
        return ProgrammingRun(*ports, dir / "backups")
            .Execute({{"SIM", (dir / "fw.bin").string(), "", "", "", ""}, {}}, observer);
    }

    std::vector<std::filesystem::path> Backups() { return test::FilesIn(dir / "backups"); }

    std::vector<uint8_t> Contents(const std::filesystem::path& backup) {
        std::vector<uint8_t> bytes(kEepromSize);
        LoadHexFile(backup.string(), bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    }

    // The EEPROM reads the run made, as whole reads ("r" commands per read).
    std::size_t EepromReads() {
        const std::string commands = ports->Programmer->Log().Commands();
        const std::size_t erase = commands.find("I", commands.find('r'));
        const std::string beforeErase = commands.substr(0, erase);
        return static_cast<std::size_t>(std::count(beforeErase.begin(), beforeErase.end(), 'r')) /
               (kEepromSize / 32);
    }

    TempDir dir;
    std::unique_ptr<SimOpener> ports;
    test::CollectingFrontEnd observer;
    std::vector<uint8_t> eepromBefore;
    std::vector<uint8_t> flashBefore;
};

TEST_F(EepromReadsTest, a_healthy_line_reads_twice_and_logs_nothing_new) {
    ASSERT_EQ(Run([](sim::Faults&) {}).Outcome, RunOutcome::kSucceeded);
    EXPECT_EQ(EepromReads(), 2u);
    std::vector<ProgressPhase> eepromPhases;
    std::copy_if(observer.Phases.begin(), observer.Phases.end(), std::back_inserter(eepromPhases),
                 [](ProgressPhase p) { return p == kEepromReadRunning || p == kEepromReadEnded; });
    EXPECT_THAT(eepromPhases,
                ElementsAre(kEepromReadRunning, kEepromReadRunning, kEepromReadEnded,
                            kEepromReadRunning, kEepromReadRunning, kEepromReadEnded));
    for (const std::string& line : observer.Log) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("eeprom read")));
    }
}

TEST_F(EepromReadsTest, a_bit_flipped_anywhere_in_either_read_is_read_again_and_never_kept) {
    for (uint64_t position = 0; position < 2 * kEepromSize; ++position) {
        SCOPED_TRACE("bit flipped in EEPROM byte " + std::to_string(position) + " of the reads");
        const RunReport result =
            Run([position](sim::Faults& faults) { faults.FlipEepromRead = {position}; });
        ASSERT_EQ(result.Outcome, RunOutcome::kSucceeded) << result.Message;
        EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
        ASSERT_EQ(Backups().size(), 1u);
        EXPECT_EQ(Contents(Backups()[0]), eepromBefore);
        // A spoiled first read is outvoted by the next two; a spoiled second one differs from
        // both its neighbours, and the third and fourth agree.
        const bool inFirst = position < kEepromSize;
        EXPECT_EQ(EepromReads(), inFirst ? 3u : 4u);
        char at[8];
        std::snprintf(at, sizeof at, "0x%04X", static_cast<unsigned>(position % kEepromSize));
        const std::string differs =
            std::string(" in 1 byte, the first at ") + at + "; reading again";
        EXPECT_THAT(observer.Log, Contains("eeprom read 2 differs from read 1" + differs));
        if (!inFirst) {
            EXPECT_THAT(observer.Log, Contains("eeprom read 3 differs from read 2" + differs));
        }
    }
}

TEST_F(EepromReadsTest, reads_that_agree_only_at_the_fourth_go_on) {
    // Reads 1 and 2 spoiled at different bytes, 3 and 4 clean.
    const RunReport result = Run([](sim::Faults& faults) {
        faults.FlipEepromRead = {3, kEepromSize + 40};
    });
    ASSERT_EQ(result.Outcome, RunOutcome::kSucceeded) << result.Message;
    EXPECT_EQ(EepromReads(), 4u);
    EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
    EXPECT_EQ(Contents(Backups().at(0)), eepromBefore);
}

TEST_F(EepromReadsTest, four_reads_without_two_alike_in_a_row_stop_before_the_erase) {
    // Reads 1 and 3 spoiled: every read differs from the one before it.
    const RunReport result = Run([](sim::Faults& faults) {
        faults.FlipEepromRead = {7, 2 * kEepromSize + 7};
    });
    EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure);
    EXPECT_THAT(result.Message, HasSubstr("differently each time in 4 reads"));
    EXPECT_THAT(result.Message, HasSubstr("nothing was erased"));
    EXPECT_EQ(EepromReads(), 4u);
    ASSERT_GE(observer.Log.size(), 2u);
    EXPECT_EQ(observer.Log[observer.Log.size() - 2],
              "eeprom read 4 differs from read 3 in 1 byte, the first at 0x0007");
    EXPECT_EQ(observer.Log.back(),
              "eeprom reads never agreed twice in a row (4 reads): stopped before the erase, "
              "nothing was erased");
    EXPECT_TRUE(Backups().empty());
    EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
    EXPECT_EQ(ports->Target().Flash(), flashBefore);
    EXPECT_FALSE(ports->PortOpen());
}

TEST_F(EepromReadsTest, a_byte_sent_twice_anywhere_in_the_reads_never_reaches_a_backup_or_chip) {
    for (uint64_t position = 0; position < 2 * kEepromSize; ++position) {
        SCOPED_TRACE("EEPROM byte " + std::to_string(position) + " of the reads sent twice");
        const RunReport result =
            Run([position](sim::Faults& faults) { faults.RepeatEepromRead = {position}; });
        // The extra byte stands where the next command's echo should: the run stops there.
        ASSERT_EQ(result.Outcome, RunOutcome::kProgError);
        EXPECT_EQ(result.Code, kBadEcho);
        for (const std::filesystem::path& backup : Backups()) {
            EXPECT_EQ(Contents(backup), eepromBefore);
        }
        const bool erasing = std::find(observer.Log.begin(), observer.Log.end(), "erasing chip") !=
                             observer.Log.end();
        // Only a byte doubled at the very end of the second read leaves both reads whole and
        // alike; the erase instruction then meets the extra byte instead of its echo.
        EXPECT_EQ(erasing, position == 2 * kEepromSize - 1);
        if (erasing) {
            ASSERT_EQ(Backups().size(), 1u);
            EXPECT_EQ(observer.Log[observer.Log.size() - 2],
                      "eeprom backup kept in " + Backups()[0].string());
            EXPECT_THAT(observer.Log.back(), HasSubstr("the board may be erased"));
        }
        EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
    }
}

}  // namespace
}  // namespace ostra
