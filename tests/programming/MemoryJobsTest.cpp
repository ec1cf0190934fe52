#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/RavaRava.h"
#include "programming/MemoryJobs.h"
#include "programming/ProgrammingRun.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;
using ::testing::HasSubstr;

class NullObserver : public RunObserver {
  public:
    void ClearLog() override {}
    void LogLine(const std::string&) override {}
    void ChipIdentified(const std::string&) override {}
    bool Progress(int32_t, int32_t, ProgressPhase) override { return false; }
    void Finished(const RunResult&) override {}
};

class MemoryJobsTest : public ::testing::Test {
  protected:
    void GiveEeprom() {
        for (std::size_t i = 0; i < ports.Target().Eeprom().size(); ++i) {
            ports.Target().Eeprom()[i] = static_cast<uint8_t>(i % 200);
        }
        eepromBefore = ports.Target().Eeprom();
    }

    // A run that dies after the erase, leaving its backup file behind.
    std::filesystem::path FailAfterErase() {
        test::WriteFileText(dir / "fw.bin", std::string(4096, '\x12'));
        ports.Programmer->Fault().DeadAfter = ports.Programmer->ReceivedCount() + 1500;
        NullObserver observer;
        RunResult result =
            ProgrammingRun(ports, dir / "backups")
                .Execute({"SIM", (dir / "fw.bin").string(), "", "", "", ""}, observer);
        EXPECT_EQ(result.Code, kNotConnected);
        ports.Programmer->Fault().DeadAfter.reset();
        auto entries = std::filesystem::directory_iterator(dir / "backups");
        return entries->path();
    }

    TempDir dir;
    SimOpener ports{"ATmega644P"};
    std::vector<uint8_t> eepromBefore;
};

TEST_F(MemoryJobsTest, a_backup_left_by_a_failed_run_restores_the_eeprom_the_chip_had) {
    GiveEeprom();
    std::filesystem::path backup = FailAfterErase();
    ASSERT_NE(ports.Target().Eeprom(), eepromBefore);

    EXPECT_EQ(RestoreEepromBackup(ports, "SIM", backup.string()), "ATmega644P");
    EXPECT_EQ(ports.Target().Eeprom(), eepromBefore);
    EXPECT_FALSE(ports.PortOpen());
}

TEST_F(MemoryJobsTest, a_backup_restores_over_an_eeprom_that_has_changed_since) {
    GiveEeprom();
    std::filesystem::path backup = FailAfterErase();
    // Written by the device after the failed run: no byte of it may survive the restore.
    std::fill(ports.Target().Eeprom().begin(), ports.Target().Eeprom().end(), uint8_t{0x0F});

    RestoreEepromBackup(ports, "SIM", backup.string());
    EXPECT_EQ(ports.Target().Eeprom(), eepromBefore);
}

TEST_F(MemoryJobsTest, an_empty_or_short_backup_is_refused_before_anything_is_written) {
    GiveEeprom();
    const std::pair<const char*, std::size_t> cases[] = {{"ATmega644P-empty.eep.hex", 0},
                                                         {"ATmega644P-short.eep.hex", 1024}};
    for (const auto& [name, size] : cases) {
        SaveMemoryFile((dir / name).string(), std::vector<uint8_t>(size, 0x00));
        try {
            RestoreEepromBackup(ports, "SIM", (dir / name).string());
            ADD_FAILURE() << name << " was restored";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(std::to_string(size) + " bytes")) << name;
            EXPECT_THAT(error.what(), HasSubstr("2048")) << name;
        }
        EXPECT_EQ(ports.Target().Eeprom(), eepromBefore) << name;
        EXPECT_EQ(ports.Programmer->Log().Commands().find('w'), std::string::npos) << name;
    }
}

TEST_F(MemoryJobsTest, a_backup_is_refused_on_another_chip_and_nothing_is_written) {
    GiveEeprom();
    std::filesystem::path backup = FailAfterErase();
    std::filesystem::path renamed = dir / ("ATmega8" + backup.filename().string().substr(10));
    std::filesystem::rename(backup, renamed);
    const auto eepromNow = ports.Target().Eeprom();
    try {
        RestoreEepromBackup(ports, "SIM", renamed.string());
        ADD_FAILURE() << "restored onto another chip";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("ATmega8"));
        EXPECT_THAT(error.what(), HasSubstr("ATmega644P"));
    }
    EXPECT_EQ(ports.Target().Eeprom(), eepromNow);
    EXPECT_THROW(RestoreEepromBackup(ports, "SIM", (dir / "eeprom.hex").string()),
                 std::runtime_error);
}

TEST_F(MemoryJobsTest, a_backup_larger_than_the_chip_eeprom_is_out_of_range) {
    std::vector<uint8_t> big(4096, 0x00);
    SaveMemoryFile((dir / "ATmega644P-1.hex").string(), big);
    try {
        RestoreEepromBackup(ports, "SIM", (dir / "ATmega644P-1.hex").string());
        ADD_FAILURE() << "accepted 4096 bytes for a 2048-byte EEPROM";
    } catch (const EProgError& error) {
        EXPECT_EQ(error.Code, kAddressOutOfRange);
    }
}

TEST_F(MemoryJobsTest, reading_leaves_the_chip_as_it_was_and_gives_both_memories) {
    GiveEeprom();
    ports.Target().Flash()[0x1234] = 0x42;
    ChipMemories memories = ReadChipMemories(ports, "SIM", true, true);
    EXPECT_EQ(memories.Chip, "ATmega644P");
    EXPECT_EQ(memories.Flash, ports.Target().Flash());
    EXPECT_EQ(memories.Eeprom, eepromBefore);
    EXPECT_EQ(ports.Target().Eeprom(), eepromBefore);
    EXPECT_EQ(ports.Programmer->Log().Commands().find_first_of("wWSe"), std::string::npos);
}

TEST_F(MemoryJobsTest, saved_files_are_hex_for_a_hex_name_in_any_case_and_binary_otherwise) {
    std::vector<uint8_t> contents(70000);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<uint8_t>(i * 31);
    }
    const std::pair<const char*, bool> cases[] = {
        {"a.hex", true}, {"b.HEX", true}, {"c.bin", false}, {"d", false}};
    for (const auto& [name, hex] : cases) {
        const std::string path = (dir / name).string();
        SaveMemoryFile(path, contents);
        EXPECT_EQ(test::ReadFileText(path)[0] == ':', hex) << name;
        auto link = std::make_unique<TRavaRava>();
        if (hex) {
            EXPECT_EQ(link->LoadFlashFile(path), 70000) << name;
        } else {
            test::WriteFileText(path + ".bin", test::ReadFileText(path));
            EXPECT_EQ(link->LoadFlashFile(path + ".bin"), 70000) << name;
        }
        EXPECT_TRUE(std::equal(contents.begin(), contents.end(), link->FlashImage.begin())) << name;
    }
}

}  // namespace
}  // namespace ostra
