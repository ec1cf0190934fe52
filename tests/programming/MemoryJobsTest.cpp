/*
 * Exercises saving, reading and restoring a chip's memories against a simulated ATmega644P with
 * 2048 bytes of EEPROM. GiveEeprom fills the EEPROM and keeps a copy in eepromBefore;
 * FailAfterErase then breaks a programming run to obtain a genuine backup file. The order matters,
 * because the backup holds what the EEPROM contained when the run began. Other tests write their
 * backups by hand under names that carry the chip, since a restore takes the chip from the file's
 * name. Refusals are checked by their message and by the untouched EEPROM.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/HexWriter.h"
#include "programmer/RavaRava.h"
#include "programming/MemoryJobs.h"
#include "programming/ProgrammingRun.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;
using ::testing::HasSubstr;

class MemoryJobsTest : public ::testing::Test {
  protected:
    void GiveEeprom() {
        for (std::size_t i = 0; i < ports.Target().Eeprom().size(); ++i) {
            // Values stay from 0 to 199, for example 50 at address 250, so no byte looks blank and
            // a lost one is noticed.
            ports.Target().Eeprom()[i] = static_cast<uint8_t>(i % 200);
        }
        eepromBefore = ports.Target().Eeprom();
    }

    // A run that dies after the erase, leaving its backup file behind.
    std::filesystem::path FailAfterErase() {
        test::WriteFileText(dir / "fw.bin", std::string(4096, '\x12'));
        // The limit counts from what the programmer has received so far, so the helper also works
        // after earlier traffic. 1500 more bytes let the run get past the erase but not to its
        // end.
        ports.Programmer->Fault().DeadAfter = ports.Programmer->ReceivedCount() + 1500;
        test::CollectingFrontEnd observer;
        RunReport result =
            ProgrammingRun(ports, dir / "backups")
                .Execute({{"SIM", (dir / "fw.bin").string(), "", "", "", ""}, {}}, observer);
        EXPECT_EQ(result.Code, kNotConnected);
        // Brings the line back to life, or the restore that follows could not reach the chip.
        ports.Programmer->Fault().DeadAfter.reset();
        // Takes the first entry, and directory order is not fixed, so the folder must hold just
        // this one backup.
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
    // Guards the test itself: had the EEPROM survived the failed run, the restore below would
    // prove nothing.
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

TEST_F(MemoryJobsTest, a_backup_without_every_byte_is_refused_by_name_before_the_port_opens) {
    GiveEeprom();
    // One byte past the EEPROM, for the backup that holds too much.
    std::vector<uint8_t> full(2049);
    for (std::size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<uint8_t>(i * 3);
    }
    // Takes a half-open range and writes it at its own addresses, so joined pieces can leave a
    // hole. The gap case has 256 + 1760 = 2016 bytes and misses 0x0100 to 0x011F.
    auto hexOf = [&full](std::size_t from, std::size_t to) {
        return FormatIntelHex(full.data() + from, to - from, static_cast<uint32_t>(from));
    };
    const struct {
        const char* Name;
        std::string Text;
        const char* Says;
    } cases[] = {
        {"ATmega644P-empty.eep.hex", ":00000001FF\n",
         "0 bytes of 2048, nothing for 0x0000 to 0x07FF"},
        {"ATmega644P-short.eep.hex", hexOf(0, 1024),
         "1024 bytes of 2048, nothing for 0x0400 to 0x07FF"},
        {"ATmega644P-gap.eep.hex", hexOf(0, 0x100) + hexOf(0x120, 2048),
         "2016 bytes of 2048, nothing for 0x0100 to 0x011F"},
        {"ATmega644P-first.eep.hex", hexOf(1, 2048),
         "2047 bytes of 2048, nothing for 0x0000 to 0x0000"},
        {"ATmega644P-big.eep.hex", hexOf(0, 2048) + hexOf(2048, 2049),
         "holds more than the ATmega644P's EEPROM of 2048 bytes"},
        {"ATmega644P-bad.eep.hex", ":0200000012345A\n", "line 1: bad checksum"},
        {"eeprom.hex", hexOf(0, 2048), "does not say which chip it was made from"},
    };
    // The cases share one chip and one port list. That works because a refusal leaves both as they
    // were, which the last two checks confirm each time round.
    for (const auto& c : cases) {
        const std::string file = (dir / c.Name).string();
        test::WriteFileText(file, c.Text);
        try {
            RestoreEepromBackup(ports, "SIM", file);
            ADD_FAILURE() << c.Name << " was restored";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(file)) << c.Name;
            EXPECT_THAT(error.what(), HasSubstr(c.Says)) << c.Name;
        }
        EXPECT_EQ(ports.Target().Eeprom(), eepromBefore) << c.Name;
        EXPECT_TRUE(ports.Names.empty()) << c.Name << ": the port was opened";
    }
}

TEST_F(MemoryJobsTest, a_missing_backup_is_called_a_backup_not_a_firmware_file) {
    // This file is not created; its name is well formed, so the failure comes from opening it.
    const std::string file = (dir / "ATmega644P-20260101-000000.000-SIM.eep.hex").string();
    try {
        RestoreEepromBackup(ports, "SIM", file);
        ADD_FAILURE() << "a missing file was restored";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Cannot open EEPROM backup " + file + ": "));
        EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("firmware")));
    }
}

TEST_F(MemoryJobsTest, every_block_is_written_blank_ones_too_over_whatever_the_chip_holds) {
    // A chip whose EESAVE fuse kept its bytes through an erase: the restore must replace them
    // all, the blocks that are blank in the backup included.
    std::vector<uint8_t> backup(2048, 0xFF);
    for (std::size_t i = 0; i < 64; ++i) {
        backup[i] = static_cast<uint8_t>(i);
        // The complement of 0 is 0xFF, so even this written block starts with a byte that looks
        // blank.
        backup[1024 + i] = static_cast<uint8_t>(~i);
    }
    const std::string file = (dir / "ATmega644P-blank-blocks.eep.hex").string();
    SaveMemoryFile(file, backup);
    // 0x0F differs from the 0xFF of the blank blocks, so a block skipped in the restore would
    // show.
    std::fill(ports.Target().Eeprom().begin(), ports.Target().Eeprom().end(), uint8_t{0x0F});

    EXPECT_EQ(RestoreEepromBackup(ports, "SIM", file), "ATmega644P");
    EXPECT_EQ(ports.Target().Eeprom(), backup);
}

TEST_F(MemoryJobsTest, a_whole_eeprom_that_reads_back_otherwise_fails_the_restore) {
    GiveEeprom();
    const std::string file = (dir / "ATmega644P-restore.eep.hex").string();
    SaveMemoryFile(file, eepromBefore);
    // 64 blocks written and each read back once, then the whole read: its byte 0x0123 is spoiled.
    ports.Programmer->Fault().FlipEepromRead = {2048 + 0x123};
    try {
        RestoreEepromBackup(ports, "SIM", file);
        ADD_FAILURE() << "a restore that does not read back was called good";
    } catch (const std::runtime_error& error) {
        // The read-back of the single blocks passes here, so it takes the final comparison to find
        // the byte. The message gives its address in the EEPROM, 0x0123, not its place in the
        // stream of reads.
        EXPECT_THAT(error.what(),
                    HasSubstr(file + " after the restore in 1 byte, the first at 0x0123"));
    }
}

TEST_F(MemoryJobsTest, a_backup_is_refused_on_another_chip_and_nothing_is_written) {
    GiveEeprom();
    const std::string other = (dir / "ATmega8-20261216-080000.000-SIM.eep.hex").string();
    // 512 bytes fill an ATmega8's EEPROM, so the backup is complete and the chip is the one reason
    // left to refuse it.
    SaveMemoryFile(other, std::vector<uint8_t>(512, 0x00));
    try {
        RestoreEepromBackup(ports, "SIM", other);
        ADD_FAILURE() << "restored onto another chip";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(
            error.what(),
            (other + " was made from an ATmega8, but the connected chip is an ATmega644P").c_str());
    }
    EXPECT_EQ(ports.Target().Eeprom(), eepromBefore);
    // The port has to be opened here, as the connected chip must first be identified; the log
    // shows that no write command followed.
    EXPECT_EQ(ports.Programmer->Log().Commands().find('w'), std::string::npos);
}

TEST_F(MemoryJobsTest, reading_leaves_the_chip_as_it_was_and_gives_both_memories) {
    GiveEeprom();
    // A single byte at a known address shows that the flash really was read and not returned as
    // blank.
    ports.Target().Flash()[0x1234] = 0x42;
    ChipMemories memories = ReadChipMemories(ports, "SIM", true, true);
    EXPECT_EQ(memories.Chip, "ATmega644P");
    EXPECT_EQ(memories.Flash, ports.Target().Flash());
    EXPECT_EQ(memories.Eeprom, eepromBefore);
    EXPECT_EQ(ports.Target().Eeprom(), eepromBefore);
    // Equal contents alone would not rule out a write of the same bytes, so the commands are
    // checked too.
    EXPECT_EQ(ports.Programmer->Log().Commands().find_first_of("wWSe"), std::string::npos);
}

TEST_F(MemoryJobsTest, saved_files_are_hex_for_a_hex_name_in_any_case_and_binary_otherwise) {
    // More than 65536 bytes, so the hex file needs extended address records to reach the upper
    // part.
    std::vector<uint8_t> contents(70000);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<uint8_t>(i * 31);
    }
    const std::pair<const char*, bool> cases[] = {
        {"a.hex", true}, {"b.HEX", true}, {"c.bin", false}, {"d", false}};
    for (const auto& [name, hex] : cases) {
        const std::string path = (dir / name).string();
        SaveMemoryFile(path, contents);
        // A hex file starts with a colon, while the first byte of these contents is 0, so this one
        // character tells the formats apart.
        EXPECT_EQ(test::ReadFileText(path)[0] == ':', hex) << name;
        auto link = std::make_unique<TRavaRava>();
        if (hex) {
            EXPECT_EQ(link->LoadFlashFile(path), 70000) << name;
        } else {
            // The name "d" has no extension, so the contents are copied to a .bin name that the
            // loader is to take as binary.
            test::WriteFileText(path + ".bin", test::ReadFileText(path));
            EXPECT_EQ(link->LoadFlashFile(path + ".bin"), 70000) << name;
        }
        // Compares the 70000 bytes that were saved; the image may be longer than that.
        EXPECT_TRUE(std::equal(contents.begin(), contents.end(), link->FlashImage().begin()))
            << name;
    }
}

}  // namespace
}  // namespace ostra
