/*
 * Runs the built ostra-cli as a child process and checks the program, read and restore-eeprom
 * commands by exit code, output and the files left behind. One test talks to a simulator process
 * through the path it gives, the others use the built-in SIM port. Input files, traces and backups
 * live in the fixture's temporary folder, so a test can count the backups its own runs made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliRun.h"
#include "programmer/HexWriter.h"
#include "programmer/RavaRava.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProgramCliTest : public ::testing::Test {
  protected:
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        // Backups go to this test's own folder, never the user's.
        return RunProcess(args, {{"XDG_DATA_HOME", (dir / "data").string()}});
    }

    std::vector<uint8_t> Pattern(std::size_t size, int seed) {
        std::vector<uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Values stay below 253, so no byte looks like erased flash (0xFF). Seed 1 gives 1,
            // 12, 23 up to 243 and starts again after 23 bytes, which no power-of-two page size is
            // a multiple of, so a page written to the wrong place shows.
            bytes[i] = static_cast<uint8_t>((i * 11 + static_cast<std::size_t>(seed)) % 253);
        }
        return bytes;
    }

    std::vector<std::filesystem::path> Backups() {
        return test::FilesIn(dir / "data" / "ostra" / "eeprom-backups");
    }

    TempDir dir;
};

TEST_F(ProgramCliTest, programming_over_a_real_line_keeps_the_eeprom_and_reads_back_the_firmware) {
    const std::vector<uint8_t> firmware = Pattern(40000, 1);
    const std::vector<uint8_t> eeprom = Pattern(2048, 7);
    WriteIntelHexFile((dir / "F.hex").string(), firmware.data(), firmware.size());
    WriteFileText(dir / "eeprom.bin", std::string(eeprom.begin(), eeprom.end()));
    SimProcess sim({"--chip", "ATmega644P", "--eeprom", (dir / "eeprom.bin").string()});

    ProcessResult run = Cli({"program", "--port", sim.Path(), "--firmware",
                             (dir / "F.hex").string(), "--fuse-hi", "0xD9"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The whole log is compared, so the order is fixed too: the EEPROM is read before the erase,
    // which may wipe it, and written back after it. The fuse is programmed ahead of the erase.
    EXPECT_THAT(
        OutputLines(run.Out),
        ElementsAre("opening serial port " + sim.Path(), "reseting programmer",
                    "setting port time to 100", "enabling programming mode", "reading chip type...",
                    "chip type is ATmega644P", "loading flash file...", "flash file size is 40000",
                    "setting port time to 100", "programming Hi fuse 0xD9", "reading eeprom...",
                    "erasing chip", "programming eeprom...", "programming flash...",
                    "disabling programming mode", "done without any problem."));

    ProcessResult read = Cli({"read", "--port", sim.Path(), "--flash", (dir / "back.hex").string(),
                              "--eeprom", (dir / "back.eep").string()});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    auto link = std::make_unique<TRavaRava>();
    // The read covers the ATmega644P's whole 65536 bytes of flash, so the 40000 bytes of firmware
    // are followed by 25536 erased ones, checked below as 0xFF.
    EXPECT_EQ(link->LoadFlashFile((dir / "back.hex").string()), 65536);
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), link->FlashImage().begin()));
    EXPECT_TRUE(std::all_of(link->FlashImage().begin() + 40000, link->FlashImage().begin() + 65536,
                            [](uint8_t b) { return b == 0xFF; }));
    // The .eep file holds the raw bytes, unlike the .hex file, which goes through the loader.
    EXPECT_EQ(ReadFileText(dir / "back.eep"), std::string(eeprom.begin(), eeprom.end()));
}

TEST_F(ProgramCliTest, failures_exit_1_or_2_and_quiet_keeps_only_the_error) {
    WriteFileText(dir / "fw.bin", std::string(300, '\x42'));
    // A lone end-of-file record: valid Intel HEX that carries no data.
    WriteFileText(dir / "empty.hex", ":00000001FF\n");
    const std::string firmware = (dir / "fw.bin").string();
    // Exit code 2 stands for arguments that cannot be understood, such as E2 without 0x, and 1 for
    // a run that fails on its firmware file.
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Out;
        const char* Err;
    } cases[] = {
        {{"--firmware", firmware, "--quiet"}, 0, "", ""},
        {{"--firmware", firmware, "--fuse-lo", "E2"}, 2, "", "Lo fuse 'E2' is not a number"},
        {{"--firmware", (dir / "empty.hex").string()},
         1,
         "flash file size is 0\n",
         "empty.hex holds no firmware data"},
        {{"--firmware", (dir / "none.hex").string()},
         1,
         "loading flash file...\n",
         "Cannot open firmware file"},
        {{"--firmware", firmware, "--quiet", "--speed", "0x"}, 2, "", "timing value '0x'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"program", "--port", "SIM"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        ProcessResult result = Cli(args);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
        // EndsWith an empty string matches whatever was printed, so silence needs a comparison of
        // its own.
        if (*c.Out == '\0') {
            EXPECT_EQ(result.Out, "");
        } else {
            EXPECT_THAT(result.Out, ::testing::EndsWith(c.Out));
        }
        EXPECT_THAT(result.Err, HasSubstr(c.Err));
    }
}

TEST_F(ProgramCliTest, a_trace_shows_every_byte_with_its_direction) {
    WriteFileText(dir / "fw.bin", std::string(64, '\x42'));
    ProcessResult result = Cli({"program", "--port", "SIM", "--quiet", "--firmware",
                                (dir / "fw.bin").string(), "--trace", (dir / "trace").string()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::string trace = ReadFileText(dir / "trace");
    // A line is one transfer, ">" sent and "<" received; 00 and 64 go out separately and so take
    // two lines.
    EXPECT_THAT(trace, HasSubstr("> 74\n< 74\n> 00\n> 64\n"));
    EXPECT_THAT(trace, HasSubstr("> 49\n< 49\n> AC 53 00 00 00\n< 00 AC 53 00\n"));
}

TEST_F(ProgramCliTest, an_eeprom_backup_goes_back_only_onto_the_chip_it_came_from) {
    WriteFileText(dir / "fw.bin", std::string(64, '\x42'));
    ASSERT_EQ(Cli({"program", "--port", "SIM", "--quiet", "--firmware", (dir / "fw.bin").string()})
                  .ExitCode,
              0);
    // One run leaves one backup, even with --quiet.
    ASSERT_EQ(Backups().size(), 1u);
    const std::string backup = Backups()[0].string();

    ProcessResult wrongChip = Cli({"restore-eeprom", "--port", "SIM:ATmega8", backup});
    EXPECT_EQ(wrongChip.ExitCode, 1);
    EXPECT_THAT(wrongChip.Err, HasSubstr("the connected chip is an ATmega8"));

    // The plain SIM port was an ATmega644P when the backup was made, so this chip matches; its
    // name is understood in lower case too.
    ProcessResult restored = Cli({"restore-eeprom", "--port", "SIM:atmega644p", backup});
    EXPECT_EQ(restored.ExitCode, 0) << restored.Err;
    EXPECT_THAT(restored.Out, HasSubstr("restored"));
}

}  // namespace
}  // namespace ostra::test
