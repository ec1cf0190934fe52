// Port names for the built-in simulator, and command lines the tool refuses.
#include <gtest/gtest.h>

#include "cli/CliRun.h"

namespace ostra::test {
namespace {

TEST(CliSimulatorTest, simulator_port_names_pick_the_chip_in_any_case) {
    const std::pair<const char*, const char*> cases[] = {
        {"SIM:ATmega8", "ATmega8\n"},
        {"sim:atmega2560", "ATmega2560\n"},
        {"SIM", "ATmega644P\n"},
    };
    for (const auto& [port, printed] : cases) {
        ProcessResult result = RunCli({"chip", "--port", port});
        EXPECT_EQ(result.ExitCode, 0) << port << ": " << result.Err;
        EXPECT_EQ(result.Out, printed) << port;
    }
}

TEST(CliSimulatorTest, a_simulator_of_an_unknown_chip_is_not_available) {
    ProcessResult result = RunCli({"chip", "--port", "SIM:ATmega9999"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "Error opening serial port. Port not available.\n");
}

TEST(CliUsageTest, usage_errors_exit_2_with_a_message_and_touch_no_port) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"chip"},
        {"check", "--port"},
        {"chip", "--port", "SIM", "--no-such-option"},
        {"no-such-command"},
        {"chip", "--port", "SIM", "extra"},
    };
    for (const auto& args : cases) {
        ProcessResult result = RunCli(args);
        std::string line;
        for (const std::string& arg : args) {
            line += arg + " ";
        }
        EXPECT_EQ(result.ExitCode, 2) << line;
        EXPECT_FALSE(result.Err.empty()) << line;
        EXPECT_EQ(result.Out, "") << line;
    }
}

}  // namespace
}  // namespace ostra::test
