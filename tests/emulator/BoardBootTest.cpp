// The board behind ostra-sim --run, end to end: ostra-cli programs it through the system's serial
// stack, and the firmware avr-gcc built runs on the emulated core and talks on its console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/BoardConsole.h"
#include "emulator/BoardOnALinkTest.h"
#include "support/ChildExec.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

extern char** environ;

namespace ostra::test {
namespace {

// The first four EEPROM bytes as the firmware prints them. Seeing this line after an update shows
// that the EEPROM's contents outlived the chip erase.
const std::string kCalibrationLine = "calibration DE AD BE EF\r\n";

std::string Firmware(const std::string& name) {
    return std::string(OSTRA_TEST_FIRMWARE) + "/" + name + ".hex";
}

class BoardBootTest : public BoardOnALinkTest {
  protected:
    // The length 5 is given explicitly because the last byte is zero: a string built from the
    // literal alone would end before it and leave the counter out.
    BoardBootTest() {
        // The calibration the board's firmware prints, then the counter at zero.
        WriteFileText(dir / "calibration.bin", std::string("\xDE\xAD\xBE\xEF\x00", 5));
    }

    // Puts --firmware ahead of the extra arguments: with {"--eeprom-from", backup}, ostra-cli gets
    // program --port PATH --firmware HEX --eeprom-from BACKUP.
    ProcessResult Program(const SimProcess& sim, const std::string& firmware,
                          std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--firmware", firmware});
        return RunProgram(sim, extra);
    }
};

// One update: the board starts with OldFirmware in flash and must greet as NewFirmware. Empty
// Fuses pass no fuse options, so that update asks for no fuse change.
struct BootCase {
    const char* Chip;
    const char* OldFirmware;
    const char* NewFirmware;
    std::vector<std::string> Fuses;  // written by the update
    const char* Greeting;
};

TEST_F(BoardBootTest, a_hex_from_avr_objcopy_is_programmed_verified_and_boots_keeping_calibration) {
    // In the third case the high fuse goes from the board's 0xD9 to 0xD8. That clears bit 0,
    // BOOTRST, and with BOOTSZ at 00 the ATmega644P starts at byte address 0xE000 instead of 0.
    const BootCase cases[] = {
        {"ATmega644P", "atmega644p-1.0", "atmega644p-2.0", {}, "Test board firmware 2.0\r\n"},
        {"ATmega88", "atmega88-1.0", "atmega88-2.0", {}, "Test board firmware 2.0\r\n"},
        // The update's fuses move the reset into the largest boot section, where this one lies.
        {"ATmega644P",
         "atmega644p-1.0",
         "atmega644p-boot",
         {"--fuse-lo", "0xE2", "--fuse-hi", "0xD8", "--fuse-ex", "0xFD"},
         "Test board firmware 2.0-boot\r\n"},
    };
    for (const BootCase& c : cases) {
        SCOPED_TRACE(std::string(c.Chip) + " " + c.NewFirmware);
        auto sim = StartBoard({"--chip", c.Chip, "--flash", Firmware(c.OldFirmware), "--eeprom",
                               (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "F9"});
        BoardConsole console(dir / "console");
        const ProcessResult run = Program(*sim, Firmware(c.NewFirmware), c.Fuses);
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("done without any problem."), std::string::npos) << run.Out;
        // One string for all three lines, so they must follow each other without a gap: the
        // greeting proves the new flash runs, the other two that the EEPROM kept its five bytes.
        ASSERT_TRUE(console.WaitFor(std::string(c.Greeting) + kCalibrationLine + "count 00\r\n"))
            << console.Seen();
    }
}

TEST_F(BoardBootTest, eeprom_the_running_firmware_changed_is_kept_through_the_next_update) {
    // No --flash here: the first Program call below puts version 1.0 on the board.
    auto sim =
        StartBoard({"--eeprom", (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD"});
    BoardConsole console(dir / "console");
    ASSERT_EQ(Program(*sim, Firmware("atmega644p-1.0")).ExitCode, 0);
    // Typed once the firmware listens: bytes sent before its receiver is on are lost, as on a
    // real board.
    ASSERT_TRUE(console.WaitFor("Test board firmware 1.0\r\n" + kCalibrationLine + "count 00\r\n"))
        << console.Seen();
    // Each answer is awaited before the next command is typed. WaitFor looks only past what
    // earlier waits matched, so an old line can't stand in for a new one.
    for (const char* count : {"count 01\r\n", "count 02\r\n", "count 03\r\n"}) {
        ASSERT_TRUE(console.Type("count\r"));
        ASSERT_TRUE(console.WaitFor(count)) << console.Seen();
    }
    const ProcessResult run = Program(*sim, Firmware("atmega644p-2.0"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // The count must go on from 03. A 00 would mean that the update put back the EEPROM as first
    // loaded, not as the firmware left it.
    EXPECT_TRUE(console.WaitFor("Test board firmware 2.0\r\n" + kCalibrationLine + "count 03\r\n"))
        << console.Seen();
}

TEST_F(BoardBootTest, lines_typed_at_once_on_the_console_all_reach_the_firmware) {
    auto sim =
        StartBoard({"--eeprom", (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD"});
    BoardConsole console(dir / "console");
    ASSERT_EQ(Program(*sim, Firmware("atmega644p-1.0")).ExitCode, 0);
    ASSERT_TRUE(console.WaitFor("count 00\r\n")) << console.Seen();
    std::string typed;
    for (int i = 0; i < 40; ++i) {
        typed += "count\r";  // 240 bytes: far beyond the receiver's 64
    }
    ASSERT_TRUE(console.Type(typed));
    // The count is printed in hexadecimal: 40 commands from 00 end at 0x28. One lost line would
    // leave the last count at 27, and the wait would run out.
    EXPECT_TRUE(console.WaitFor("count 28\r\n")) << console.Seen();
}

// Two runs on one board's memory: the first dies with the EEPROM erased and names its backup in
// the output, the second programs a board holding that erased EEPROM and restores from the backup.
TEST_F(BoardBootTest, an_update_dead_after_the_erase_finished_from_its_backup_boots_calibrated) {
    // 560 bytes: just past the chip erase, before the EEPROM is written back.
    auto failing =
        StartBoard({"--flash", Firmware("atmega644p-1.0"), "--eeprom",
                    (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD", "--dead-after",
                    "560", "--save-eeprom", (dir / "erased.bin").string()});
    const ProcessResult failed = Program(*failing, Firmware("atmega644p-2.0"));
    // A run that succeeded would mean the line died too late or not at all, and the rest of the
    // test would prove nothing.
    ASSERT_NE(failed.ExitCode, 0) << failed.Out;
    const std::string kept = "eeprom backup kept in ";
    const std::size_t at = failed.Out.find(kept);
    ASSERT_NE(at, std::string::npos) << failed.Out;
    // Cuts the path out from behind the message up to the end of its line. The message has 22
    // characters, so with at = 100 and the newline at 150 the path starts at 122 and is 150 - 100
    // - 22 = 28 long.
    const std::string backup =
        failed.Out.substr(at + kept.size(), failed.Out.find('\n', at) - at - kept.size());
    // The first simulator must have ended well before its saved EEPROM is read and given to the
    // next board.
    ASSERT_EQ(failing->Stop(), 0);

    // The same board, erased, on a line that works.
    const std::string erased = ReadFileText(dir / "erased.bin");
    // Proves that the erase reached the calibration, so the line awaited at the end can only come
    // from the backup.
    ASSERT_EQ(erased.substr(0, 4), std::string(4, '\xFF'));
    auto sim = StartBoard({"--eeprom", (dir / "erased.bin").string(), "--fuses", "E2", "D9", "FD"});
    BoardConsole console(dir / "console");
    const ProcessResult run = Program(*sim, Firmware("atmega644p-2.0"), {"--eeprom-from", backup});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_TRUE(console.WaitFor("Test board firmware 2.0\r\n" + kCalibrationLine))
        << console.Seen();
}

TEST_F(BoardBootTest, a_board_taken_away_stops_and_the_next_one_arrives_in_reset) {
    auto sim = StartBoard({"--flash", Firmware("atmega644p-1.0"), "--eeprom",
                           (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD",
                           "--boards", "2", "--swap-gap", "300", "--board-stays", "300"});
    BoardConsole console(dir / "console");
    const ProcessResult run = Program(*sim, Firmware("atmega644p-2.0"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // Uses up the first board's output. The wait below starts behind it, so a 1.0 greeting from
    // before the update could not pass for the second board's.
    ASSERT_TRUE(console.WaitFor("Test board firmware 2.0\r\n" + kCalibrationLine + "count 00\r\n"))
        << console.Seen();
    // The second board, with the old firmware: its own core, started from reset.
    EXPECT_TRUE(console.WaitFor("Test board firmware 1.0\r\n" + kCalibrationLine + "count 00\r\n"))
        << console.Seen();
}

// Starts ostra-sim with both its outputs in files, and stops it when done.
class LoggedSim {
  public:
    LoggedSim(const std::vector<std::string>& options, const std::filesystem::path& folder)
        : err_(folder / "sim.err") {
        std::vector<std::string> argv = {OSTRA_SIM_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        // Pointers are taken only once argv is complete, since a growing vector may move its
        // strings. posix_spawn needs the array to end with a null pointer.
        std::vector<char*> pointers;
        for (std::string& arg : argv) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        const std::string out = (folder / "sim.out").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptors 1 and 2 are opened in the child alone; the test's own output stays where it
        // was.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // posix_spawn returns the error number itself, zero for success, and does not report
        // through errno.
        const int failed =
            posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start ostra-sim");
        }
    }
    // pid_ is a started child here: when the spawn fails the constructor throws, and no destructor
    // runs for an object never completed. Otherwise kill would get -1, which signals every process
    // the user may signal.
    ~LoggedSim() {
        kill(pid_, SIGTERM);
        WaitForExitCode(pid_);
    }
    // Its standard error once it holds `text`, or all it held when patience ran out.
    std::string ErrorsOnce(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kBoardPatience;
        std::string errors = ReadFileText(err_);
        // Reads the whole file again every 20 ms, so a text that arrives in several writes is
        // still found. On a timeout the caller gets what there is and its own check fails.
        while (errors.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            usleep(20'000);
            errors = ReadFileText(err_);
        }
        return errors;
    }

  private:
    pid_t pid_ = -1;
    std::filesystem::path err_;
};

// CoreChipsTest lists the ATmega64 among the chips for which FindCoreChip returns null. Nothing is
// programmed here: the message has to come from starting with --run alone.
TEST_F(BoardBootTest, a_chip_without_an_emulated_core_says_so) {
    LoggedSim sim({"--chip", "ATmega64", "--run"}, dir.path());
    EXPECT_NE(sim.ErrorsOnce("ATmega64")
                  .find("ostra-sim: no emulated core for the ATmega64: its board is programmed but "
                        "does not run"),
              std::string::npos);
}

}  // namespace
}  // namespace ostra::test
