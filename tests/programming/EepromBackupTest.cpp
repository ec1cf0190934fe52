/*
 * Checks that EEPROM backups are saved under names built from chip, time and port, and are read
 * back whole. The fixture supplies a temporary directory, a fixed time and seeded byte patterns;
 * the tests save with these, load the file again and compare. Because the time never changes,
 * repeated or simultaneous saves compete for one name, which is how collisions are provoked. The
 * last test needs no file: it checks the chip name carried by a loaded image against the connected
 * chip.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "programmer/HexWriter.h"
#include "programming/EepromBackup.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using namespace std::chrono;
using test::TempDir;
using ::testing::HasSubstr;

TEST(BackupName, the_port_keeps_letters_digits_dots_and_underscores_only) {
    // Replacement works byte by byte, not by character: in the last case the space, the two UTF-8
    // bytes of one letter, the star and the question mark give five underscores. A hyphen is
    // replaced too, since hyphens separate the fields of a backup's name.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "_dev_ttyUSB0"},
        {"COM12", "COM12"},
        {"\\\\.\\COM3", "__._COM3"},
        {"SIM:ATmega8", "SIM_ATmega8"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
         "_dev_serial_by_id_usb_FTDI_FT232R_if00_port0"},
        {"tty \xC3\x84*?", "tty_____"},
    };
    for (const auto& [port, text] : cases) {
        EXPECT_EQ(BackupPortText(port), text) << port;
    }
}

class EepromBackupTest : public ::testing::Test {
  protected:
    // Seven is odd, so 256 neighbouring bytes are all different and a shifted read shows up. Two
    // different seeds give patterns that differ at every position, so one backup can't pass for
    // another.
    std::vector<uint8_t> Bytes(uint8_t seed) {
        std::vector<uint8_t> bytes(2048);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + seed);
        }
        return bytes;
    }

    std::vector<uint8_t> Loaded(const std::filesystem::path& file) {
        return LoadEepromBackup(file.string()).Bytes;
    }

    TempDir dir;
    // The 120 ms part reappears as .120 in the file name.
    const system_clock::time_point when = sys_days{2026y / 12 / 16} + 5h + 15min + 43s + 120ms;
};

TEST_F(EepromBackupTest, a_backup_is_named_by_chip_time_to_the_millisecond_and_port) {
    const std::vector<uint8_t> bytes = Bytes(1);
    const std::filesystem::path file =
        SaveEepromBackup(dir / "b", "ATmega644P", "/dev/ttyUSB0", bytes.data(), bytes.size(), when);
    // The hour and day follow the machine's time zone; the milliseconds do not.
    EXPECT_TRUE(
        std::regex_match(file.filename().string(),
                         std::regex(R"(ATmega644P-\d{8}-\d{6}\.120-_dev_ttyUSB0\.eep\.hex)")))
        << file;
    EXPECT_EQ(BackupChipName(file), "ATmega644P");
    EXPECT_EQ(Loaded(file), bytes);
}

TEST_F(EepromBackupTest, runs_in_the_same_millisecond_on_one_port_each_get_their_own_file) {
    std::vector<std::filesystem::path> files;
    for (uint8_t seed = 0; seed < 3; ++seed) {
        const std::vector<uint8_t> bytes = Bytes(seed);
        files.push_back(
            SaveEepromBackup(dir / "b", "ATmega644P", "COM3", bytes.data(), bytes.size(), when));
    }
    const std::string first = files[0].filename().string();
    // The stem is cut from the first name rather than spelled out, because its hour and day depend
    // on the machine's time zone.
    const std::string stem = first.substr(0, first.size() - std::string(".eep.hex").size());
    EXPECT_EQ(files[1].filename().string(), stem + "-2.eep.hex");
    EXPECT_EQ(files[2].filename().string(), stem + "-3.eep.hex");
    // Loading waits until all three saves are done, so a later save that overwrote an earlier file
    // would be seen.
    for (uint8_t seed = 0; seed < 3; ++seed) {
        EXPECT_EQ(Loaded(files[seed]), Bytes(seed)) << "backup " << int{seed} << " was replaced";
    }
}

TEST_F(EepromBackupTest, backups_made_at_once_never_share_a_file) {
    constexpr int kWriters = 8;
    // Sized before the threads start: each writer assigns only its own element, so no lock is
    // needed and the vector never reallocates.
    std::vector<std::filesystem::path> files(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        writers.emplace_back([&, i] {
            const std::vector<uint8_t> bytes = Bytes(static_cast<uint8_t>(i));
            files[i] =
                SaveEepromBackup(dir / "b", "ATmega644P", "SIM", bytes.data(), bytes.size(), when);
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // A set drops equal paths, so a name given out twice would make it smaller than eight.
    EXPECT_EQ(std::set<std::filesystem::path>(files.begin(), files.end()).size(), kWriters);
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(Loaded(files[i]), Bytes(static_cast<uint8_t>(i))) << files[i];
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "b"),
                            std::filesystem::directory_iterator()),
              kWriters)
        << "temporary files were left behind";
}

TEST_F(EepromBackupTest, blank_bytes_that_the_file_holds_are_part_of_a_whole_backup) {
    // Only byte 10 is not 0xFF, so dropping blank bytes while loading would shorten the image from
    // 64 bytes.
    std::vector<uint8_t> bytes(64, 0xFF);
    bytes[10] = 0x00;
    const std::filesystem::path file = dir / "ATtiny13-blank.eep.hex";
    test::WriteFileText(file, FormatIntelHex(bytes.data(), bytes.size()));
    const EepromBackupImage image = LoadEepromBackup(file.string());
    EXPECT_EQ(image.Chip, "ATtiny13");
    EXPECT_EQ(image.Bytes, bytes);
}

TEST_F(EepromBackupTest, a_backup_goes_only_onto_the_chip_its_name_gives) {
    const EepromBackupImage image{"ATmega8", std::vector<uint8_t>(512)};
    EXPECT_NO_THROW(CheckBackupChip(image, "f.eep.hex", "ATmega8"));
    try {
        CheckBackupChip(image, "f.eep.hex", "ATmega644P");
        // This doesn't leave the test by itself; it records the failure when the call returns
        // without throwing.
        ADD_FAILURE() << "an ATmega8 backup was let onto an ATmega644P";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "f.eep.hex was made from an ATmega8, but the connected chip is an ATmega644P");
    }
}

}  // namespace
}  // namespace ostra
