// The board behind ostra-sim --run, end to end: ostra-cli programs it through the system's serial
// stack, and the firmware avr-gcc built runs on the emulated core and talks on its console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildExec.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

extern char** environ;

namespace ostra::test {
namespace {

// Far beyond what the board needs; only a board that never says it trips it.
constexpr auto kPatience = std::chrono::seconds(60);
const std::string kCalibration = "calibration DE AD BE EF\r\n";

std::string Firmware(const std::string& name) {
    return std::string(OSTRA_TEST_FIRMWARE) + "/" + name + ".hex";
}

// The board's console, as a terminal program has it.
class Console {
  public:
    explicit Console(const std::filesystem::path& link) {
        fd_ = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("cannot open the console " + link.string());
        }
        termios settings{};
        tcgetattr(fd_, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~Console() { close(fd_); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Reads until `text` has come after everything waited for before; false when it does not.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (seen_.find(text, from_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd waiter{fd_, POLLIN, 0};
            if (poll(&waiter, 1, 100) == 1) {
                char buffer[256];
                const ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n > 0) {
                    seen_.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        from_ = seen_.find(text, from_) + text.size();
        return true;
    }
    void Type(const std::string& text) {
        ASSERT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    const std::string& Seen() const { return seen_; }

  private:
    int fd_ = -1;
    std::string seen_;
    std::size_t from_ = 0;
};

class BoardBootTest : public ::testing::Test {
  protected:
    BoardBootTest() {
        // The calibration the board's firmware prints, then the counter at zero.
        WriteFileText(dir / "calibration.bin", std::string("\xDE\xAD\xBE\xEF\x00", 5));
    }

    // ostra-sim running the board, with its console on a link in the test's folder.
    std::unique_ptr<SimProcess> StartBoard(std::vector<std::string> options,
                                           const std::string& console = "console") {
        options.insert(options.end(), {"--run", "--console", (dir / console).string()});
        return std::make_unique<SimProcess>(options);
    }

    ProcessResult Program(const SimProcess& sim, const std::string& firmware,
                          std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {OSTRA_CLI_PATH, "program",    "--port",
                                         sim.Path(),     "--firmware", firmware};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv, UserFoldersIn(dir / "home").Environment);
    }

    TempDir dir;
};

struct BootCase {
    const char* Chip;
    const char* OldFirmware;
    const char* NewFirmware;
    std::vector<std::string> Fuses;  // written by the update
    const char* Greeting;
};

TEST_F(BoardBootTest, a_hex_from_avr_objcopy_is_programmed_verified_and_boots_keeping_calibration) {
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
        Console console(dir / "console");
        const ProcessResult run = Program(*sim, Firmware(c.NewFirmware), c.Fuses);
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_NE(run.Out.find("done without any problem."), std::string::npos) << run.Out;
        ASSERT_TRUE(console.WaitFor(std::string(c.Greeting) + kCalibration + "count 00\r\n"))
            << console.Seen();
    }
}

TEST_F(BoardBootTest, eeprom_the_running_firmware_changed_is_kept_through_the_next_update) {
    auto sim =
        StartBoard({"--eeprom", (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD"});
    Console console(dir / "console");
    ASSERT_EQ(Program(*sim, Firmware("atmega644p-1.0")).ExitCode, 0);
    // Typed once the firmware listens: bytes sent before its receiver is on are lost, as on a
    // real board.
    ASSERT_TRUE(console.WaitFor("Test board firmware 1.0\r\n" + kCalibration + "count 00\r\n"))
        << console.Seen();
    for (const char* count : {"count 01\r\n", "count 02\r\n", "count 03\r\n"}) {
        console.Type("count\r");
        ASSERT_TRUE(console.WaitFor(count)) << console.Seen();
    }
    const ProcessResult run = Program(*sim, Firmware("atmega644p-2.0"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_TRUE(console.WaitFor("Test board firmware 2.0\r\n" + kCalibration + "count 03\r\n"))
        << console.Seen();
}

TEST_F(BoardBootTest, lines_typed_at_once_on_the_console_all_reach_the_firmware) {
    auto sim =
        StartBoard({"--eeprom", (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD"});
    Console console(dir / "console");
    ASSERT_EQ(Program(*sim, Firmware("atmega644p-1.0")).ExitCode, 0);
    ASSERT_TRUE(console.WaitFor("count 00\r\n")) << console.Seen();
    std::string typed;
    for (int i = 0; i < 40; ++i) {
        typed += "count\r";  // 240 bytes: far beyond the receiver's 64
    }
    console.Type(typed);
    EXPECT_TRUE(console.WaitFor("count 28\r\n")) << console.Seen();
}

TEST_F(BoardBootTest, an_update_dead_after_the_erase_finished_from_its_backup_boots_calibrated) {
    // 560 bytes: just past the chip erase, before the EEPROM is written back.
    auto failing =
        StartBoard({"--flash", Firmware("atmega644p-1.0"), "--eeprom",
                    (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD", "--dead-after",
                    "560", "--save-eeprom", (dir / "erased.bin").string()});
    const ProcessResult failed = Program(*failing, Firmware("atmega644p-2.0"));
    ASSERT_NE(failed.ExitCode, 0) << failed.Out;
    const std::string kept = "eeprom backup kept in ";
    const std::size_t at = failed.Out.find(kept);
    ASSERT_NE(at, std::string::npos) << failed.Out;
    const std::string backup =
        failed.Out.substr(at + kept.size(), failed.Out.find('\n', at) - at - kept.size());
    ASSERT_EQ(failing->Stop(), 0);

    // The same board, erased, on a line that works.
    const std::string erased = ReadFileText(dir / "erased.bin");
    ASSERT_EQ(erased.substr(0, 4), std::string(4, '\xFF'));
    auto sim = StartBoard({"--eeprom", (dir / "erased.bin").string(), "--fuses", "E2", "D9", "FD"});
    Console console(dir / "console");
    const ProcessResult run = Program(*sim, Firmware("atmega644p-2.0"), {"--eeprom-from", backup});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_TRUE(console.WaitFor("Test board firmware 2.0\r\n" + kCalibration)) << console.Seen();
}

TEST_F(BoardBootTest, a_board_taken_away_stops_and_the_next_one_arrives_in_reset) {
    auto sim = StartBoard({"--flash", Firmware("atmega644p-1.0"), "--eeprom",
                           (dir / "calibration.bin").string(), "--fuses", "E2", "D9", "FD",
                           "--boards", "2", "--swap-gap", "300", "--board-stays", "300"});
    Console console(dir / "console");
    const ProcessResult run = Program(*sim, Firmware("atmega644p-2.0"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    ASSERT_TRUE(console.WaitFor("Test board firmware 2.0\r\n" + kCalibration + "count 00\r\n"))
        << console.Seen();
    // The second board, with the old firmware: its own core, started from reset.
    EXPECT_TRUE(console.WaitFor("Test board firmware 1.0\r\n" + kCalibration + "count 00\r\n"))
        << console.Seen();
}

// Starts ostra-sim with both its outputs in files, and stops it when done.
class LoggedSim {
  public:
    LoggedSim(const std::vector<std::string>& options, const std::filesystem::path& folder)
        : err_(folder / "sim.err") {
        std::vector<std::string> argv = {OSTRA_SIM_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        const std::string out = (folder / "sim.out").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int failed =
            posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start ostra-sim");
        }
    }
    ~LoggedSim() {
        kill(pid_, SIGTERM);
        WaitForExitCode(pid_);
    }
    // Its standard error once it holds `text`, or all it held when patience ran out.
    std::string ErrorsOnce(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::string errors = ReadFileText(err_);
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

TEST_F(BoardBootTest, a_chip_without_an_emulated_core_says_so) {
    LoggedSim sim({"--chip", "ATmega64", "--run"}, dir.path());
    EXPECT_NE(sim.ErrorsOnce("ATmega64")
                  .find("ostra-sim: no emulated core for the ATmega64: its board is programmed but "
                        "does not run"),
              std::string::npos);
}

}  // namespace
}  // namespace ostra::test
