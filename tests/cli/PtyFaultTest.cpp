// A misbehaving programmer on a real pseudo-terminal: each fault ends the query with its error
// text on stderr and exit code 1.
#include <gtest/gtest.h>

#include "cli/CliRun.h"
#include "support/SimProcess.h"

namespace ostra::test {
namespace {

struct FaultCase {
    const char* Name;
    std::vector<std::string> SimOptions;
    const char* Command;
    const char* Message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.Name;
}

class PtyFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PtyFaultTest, reports_the_error_text_and_exits_1) {
    const FaultCase& c = GetParam();
    SimProcess sim(c.SimOptions);
    ProcessResult result = RunCli({c.Command, "--port", sim.Path()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, std::string(c.Message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PtyFaultTest,
    ::testing::Values(
        // Waits out the read time-out of the first echo (about two seconds).
        FaultCase{"silent_programmer", {"--silent"}, "check", "Programmer not connected."},
        // The time-parameter bytes get through; the next command's echo never comes.
        FaultCase{"line_dead_after_three_bytes",
                  {"--dead-after", "3"},
                  "chip",
                  "Programmer not connected."},
        FaultCase{"wrong_echo", {"--bad-echo"}, "check", "Programmer Error. (Bad echo)"},
        FaultCase{
            "target_never_in_step", {"--never-sync"}, "chip", "Unable to enter programming mode."},
        FaultCase{"no_chip_signature", {"--signature", "FF", "FF"}, "chip", "Unknown chip type."}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace ostra::test
