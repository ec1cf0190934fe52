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

TEST(CliSimulatorTest, a_simulator_of_an_unknown_chip_is_named_as_such) {
    const std::vector<std::vector<std::string>> commands = {
        {"chip"}, {"check"}, {"read", "--eeprom", "e.bin"}, {"program", "--firmware", "f.hex"}};
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--port", "SIM:ATmega9999"});
        ProcessResult result = RunCli(args);
        EXPECT_EQ(result.ExitCode, 2) << args[0];
        EXPECT_NE(result.Err.find("unknown chip ATmega9999 for the simulated programmer"),
                  std::string::npos)
            << args[0] << ": " << result.Err;
    }
}

TEST(CliUsageTest, a_fuse_or_timing_text_that_is_no_byte_is_refused_naming_field_and_text) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--fuse-hi", "0x1FF"}, "Hi fuse '0x1FF'"},
        {{"--fuse-lo", "-1"}, "Lo fuse '-1'"},
        {{"--fuse-ex", "0xZZ"}, "Ex fuse '0xZZ'"},
        {{"--fuse-lo", "0xE2", "--fuse-hi", "E2"}, "Hi fuse 'E2'"},
        {{"--speed", "99999999"}, "timing value '99999999'"},
    };
    TempDir dir;
    for (const auto& [options, named] : cases) {
        std::vector<std::string> args = {"program", "--port", "SIM", "--firmware",
                                         (dir / "missing.hex").string()};
        args.insert(args.end(), options.begin(), options.end());
        ProcessResult result = RunCli(args);
        EXPECT_EQ(result.ExitCode, 2) << named;
        EXPECT_NE(result.Err.find(named), std::string::npos) << result.Err;
        // Refused before the port was opened: no log line at all.
        EXPECT_EQ(result.Out, "") << named;
    }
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
