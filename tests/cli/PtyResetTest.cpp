// The adapter's reset over a pseudo-terminal, which has no DTR line: the link's purge of the
// queues is what restarts the simulated adapter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "cli/CliRun.h"
#include "support/SimProcess.h"

namespace ostra::test {
namespace {

TEST(PtyResetTest, a_command_left_half_sent_by_an_earlier_host_is_dropped_by_the_reset) {
    SimProcess sim({"--chip", "ATmega644P"});
    // An earlier host that sent the start of an instruction and still holds the line.
    const int earlier = open(sim.Path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(earlier, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(earlier, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(earlier, TCSANOW, &raw), 0);
    const uint8_t halfInstruction[] = {'I', 0xAC, 0x53};
    ASSERT_EQ(write(earlier, halfInstruction, sizeof halfInstruction),
              static_cast<ssize_t>(sizeof halfInstruction));

    ProcessResult chip = RunCli({"chip", "--port", sim.Path()});
    close(earlier);
    EXPECT_EQ(chip.ExitCode, 0) << chip.Err;
    EXPECT_EQ(chip.Out, "ATmega644P\n");
}

}  // namespace
}  // namespace ostra::test
