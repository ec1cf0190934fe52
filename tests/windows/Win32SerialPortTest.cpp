/*
 * Exercises the Win32 serial port, and the programmer link on top of it, against ports that are
 * live, silent or absent. The fixture takes three port names from the environment and fails a test
 * at once when one is unset. The link test talks through the live port, while the dead one serves
 * the timing tests, which measure waits with the steady clock and hold them between a lower and an
 * upper bound. The remaining tests check how names become device paths and how a failed open
 * reports its cause.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/DevicePorts.h"
#include "platform/windows/SerialPort.h"
#include "programmer/ProgError.h"
#include "programmer/RavaRava.h"
#include "programming/PortsByName.h"
#include "support/TestSupport.h"

// The Win32 serial port against ostra-sim on pseudo-terminals that serial-under-wine.sh maps
// as COM ports of the Wine prefix, named by the environment.
namespace ostra::test {
namespace {

using Clock = std::chrono::steady_clock;

// getenv returns null for an unset variable, from which no std::string may be built; the empty
// string stands for it.
std::string PortFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Win32SerialPortTest : public ::testing::Test {
  protected:
    // The names are members with initializers, so they are filled before this runs. A fatal
    // failure here makes GoogleTest skip the test body, even for the test that only maps names.
    void SetUp() override {
        if (live.empty() || dead.empty() || missing.empty()) {
            GTEST_FAIL() << "run through serial-under-wine.sh, which serves the ports";
        }
    }

    // Returns null when the open failed, with the failure already recorded. Callers still assert
    // on null, since this helper cannot stop their test.
    std::unique_ptr<SerialPort> OpenConfigured(const std::string& name) {
        OpenResult opened = OpenDevicePort(name);
        if (!opened.Port) {
            ADD_FAILURE() << name << " did not open: system error " << opened.SystemError;
            return nullptr;
        }
        EXPECT_TRUE(opened.Port->SetLineSettings({}));
        // With these values a read of n bytes on a silent line lasts 1000 ms plus 1000 ms per
        // byte, from which the timing tests derive their bounds.
        EXPECT_TRUE(opened.Port->SetReadTimeouts({1000, 1000, 1000}));
        return std::move(opened.Port);
    }

    const std::string live = PortFromEnvironment("OSTRA_TEST_LIVE_PORT");
    const std::string dead = PortFromEnvironment("OSTRA_TEST_DEAD_PORT");
    const std::string missing = PortFromEnvironment("OSTRA_TEST_MISSING_PORT");
};

TEST_F(Win32SerialPortTest, bare_names_are_com_ports_and_paths_stay_as_written) {
    EXPECT_EQ(DevicePath("COM3"), "\\\\.\\COM3");
    EXPECT_EQ(DevicePath("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(DevicePath("\\\\.\\COM4"), "\\\\.\\COM4");
    EXPECT_EQ(DevicePath("//./COM4"), "//./COM4");
}

TEST_F(Win32SerialPortTest, the_link_talks_to_the_programmer_through_the_port) {
    PortsByName ports;
    auto link = std::make_unique<TRavaRava>(&ports);
    link->OpenPort(live);
    link->ResetProgrammer();  // DTR changes on a pseudo-terminal are not supported: no failure
    EXPECT_EQ(link->GetProgrammerVersion(), "BRELO Programmer \"AVR\"  V1.3");
    link->SetPortTime(100);
    link->EnterProgrammingMode();
    EXPECT_EQ(link->ReadChipType(), "ATmega644P");
}

TEST_F(Win32SerialPortTest, a_missing_port_is_not_available_with_the_system_error_kept) {
    const OpenResult opened = OpenDevicePort(missing);
    EXPECT_EQ(opened.Port, nullptr);
    EXPECT_EQ(opened.Failure, OpenFailure::kNotFound);
    EXPECT_EQ(opened.SystemError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

    // The link turns the failed open into an exception, and the system's error code has to survive
    // that step unchanged.
    PortsByName ports;
    auto link = std::make_unique<TRavaRava>(&ports);
    try {
        link->OpenPort(missing);
        FAIL() << "a missing port opened";
    } catch (const EProgError& error) {
        EXPECT_EQ(error.Code, kPortNotAvailable);
        EXPECT_EQ(error.SystemError, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(Win32SerialPortTest, an_ordinary_file_is_refused_and_left_untouched) {
    TempDir dir;
    const std::filesystem::path file = dir / "not-a-port.txt";
    WriteFileText(file, "keep me");
    const OpenResult opened = Win32SerialPort::Open(file.string());
    EXPECT_EQ(opened.Port, nullptr);
    EXPECT_EQ(opened.Failure, OpenFailure::kOther);
    EXPECT_EQ(ReadFileText(file), "keep me");
}

TEST_F(Win32SerialPortTest, a_read_on_a_dead_line_gives_up_after_its_time_outs) {
    std::unique_ptr<SerialPort> port = OpenConfigured(dead);
    ASSERT_NE(port, nullptr);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        uint8_t buffer[4];
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(port->Read(buffer, count), 0);
        const long long elapsed = MillisecondsSince(start);
        // 1000 + 1000 per byte, and not much more.
        const long long expected = 1000 + 1000 * static_cast<long long>(count);
        // The lower bound allows 20 ms for coarse timers: one byte passes from 1980 ms to just
        // under 3500 ms, two bytes from 2980 ms to just under 4500 ms.
        EXPECT_GE(elapsed, expected - 20) << count << " bytes";
        EXPECT_LT(elapsed, expected + 1500) << count << " bytes";
    }
}

TEST_F(Win32SerialPortTest, a_stop_check_ends_a_wait_on_a_dead_line_within_its_poll_time) {
    std::unique_ptr<SerialPort> port = OpenConfigured(dead);
    ASSERT_NE(port, nullptr);
    const Clock::time_point start = Clock::now();
    // The check stays true once 300 ms have passed, so it also governs the sleep and the read
    // further down.
    port->SetStopCheck([start] { return MillisecondsSince(start) >= 300; });
    uint8_t buffer[32];
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 0);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 300 + 1000);  // the read alone would wait 33 s
    EXPECT_TRUE(port->StopRequested());

    // Every later wait ends at once.
    const Clock::time_point later = Clock::now();
    // Unstopped, the sleep would take 5000 ms and the read 2000 ms; under 500 ms for both shows
    // that neither waited.
    port->Sleep(5000);
    EXPECT_EQ(port->Read(buffer, 1), 0);
    EXPECT_LT(MillisecondsSince(later), 500);
}

TEST_F(Win32SerialPortTest, sleeps_wait_their_time_when_nobody_stops_them) {
    std::unique_ptr<SerialPort> port = OpenConfigured(dead);
    ASSERT_NE(port, nullptr);
    port->SetStopCheck([] { return false; });
    const Clock::time_point start = Clock::now();
    port->Sleep(300);
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 295);
    EXPECT_LT(elapsed, 1000);
}

}  // namespace
}  // namespace ostra::test
