/*
 * Sends Ctrl-C to a running program command and checks that it ends as aborted, not as done or
 * timed out. Each test starts a simulator and the tool as separate processes, waits for a log line
 * that marks the right moment, sends the signal, and calls Finish before it judges the output,
 * since Finish reads the rest.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "cli/CliProcess.h"
#include "programmer/HexWriter.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::HasSubstr;

TEST(InterruptCliTest, ctrl_c_during_the_flash_write_aborts_at_the_next_report) {
    TempDir dir;
    // At ten line bits per byte, 9600 baud carries 960 bytes a second, so 65536 bytes take over 68
    // s.
    std::vector<uint8_t> firmware(65536, 0x3C);
    WriteIntelHexFile((dir / "F.hex").string(), firmware.data(), firmware.size());
    // A slow line keeps the flash write going far longer than this test needs.
    SimProcess sim({"--chip", "ATmega644P", "--baud", "9600"});
    CliProcess cli({"program", "--port", sim.Path(), "--firmware", (dir / "F.hex").string()},
                   (dir / "data").string());

    ASSERT_TRUE(cli.WaitForLine("programming flash...")) << cli.Output();
    // Sent only after the awaited line, or it could arrive before the flash write.
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Finish(), 1);
    EXPECT_THAT(cli.Output(), HasSubstr("programming interrupted: Aborted.\n"));
    EXPECT_THAT(cli.Output(), HasSubstr("eeprom backup kept in " + (dir / "data").string() +
                                        "/ostra/eeprom-backups/ATmega644P-"));
    EXPECT_THAT(cli.Output(), ::testing::Not(HasSubstr("done without any problem.")));
}

TEST(InterruptCliTest, ctrl_c_while_the_line_is_dead_aborts_without_waiting_it_out) {
    TempDir dir;
    std::vector<uint8_t> firmware(4096, 0x3C);
    WriteIntelHexFile((dir / "F.hex").string(), firmware.data(), firmware.size());
    // Nothing answers: the echo of the next command would be waited for 2 s.
    SimProcess sim({"--chip", "ATmega644P", "--silent"});
    CliProcess cli({"program", "--port", sim.Path(), "--firmware", (dir / "F.hex").string()},
                   (dir / "data").string());

    ASSERT_TRUE(cli.WaitForLine("setting port time to 100")) << cli.Output();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Finish(), 1);
    EXPECT_THAT(cli.Output(), HasSubstr("programming interrupted: Aborted.\n"));
    // This message would mean that the wait had run out before the signal was heeded.
    EXPECT_THAT(cli.Output(), ::testing::Not(HasSubstr("Programmer not connected.")));
}

}  // namespace
}  // namespace ostra::test
