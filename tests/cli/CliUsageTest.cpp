// Port names for the built-in simulator, and command lines the tool refuses.
#include <gtest/gtest.h>

#include "cli/CliRun.h"

namespace ostra::test {
namespace {

// The part after "SIM:" is matched without regard to case but printed in the chip's own spelling,
// so "sim:atmega2560" gives "ATmega2560". A bare "SIM" stands for an ATmega644P.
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
    // read and program also carry a file option, so that the port is what their command line gets
    // refused for.
    const std::vector<std::vector<std::string>> commands = {
        {"chip"}, {"check"}, {"read", "--eeprom", "e.bin"}, {"program", "--firmware", "f.hex"}};
    // Taken by value: the table is const, and each command needs its own copy to append the port
    // to.
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--port", "SIM:ATmega9999"});
        ProcessResult result = RunCli(args);
        EXPECT_EQ(result.ExitCode, 2) << args[0];
        // The message quotes the chip name alone, without the "SIM:" prefix of the port.
        EXPECT_NE(result.Err.find("unknown chip ATmega9999 for the simulated programmer"),
                  std::string::npos)
            << args[0] << ": " << result.Err;
    }
}

TEST(CliUsageTest, a_fuse_or_timing_text_that_is_no_byte_is_refused_naming_field_and_text) {
    // 0x1FF is 511 and -1 is below zero, both outside a byte's 0 to 255; 0xZZ has no hex digits
    // after its prefix, and E2 lacks the prefix. The fourth row also gives a good low fuse, so the
    // message has to pick out the bad field and not just the first one.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--fuse-hi", "0x1FF"}, "Hi fuse '0x1FF'"},
        {{"--fuse-lo", "-1"}, "Lo fuse '-1'"},
        {{"--fuse-ex", "0xZZ"}, "Ex fuse '0xZZ'"},
        {{"--fuse-lo", "0xE2", "--fuse-hi", "E2"}, "Hi fuse 'E2'"},
        {{"--speed", "99999999"}, "timing value '99999999'"},
    };
    TempDir dir;
    for (const auto& [options, named] : cases) {
        // The firmware file does not exist either, but a missing file ends a run with exit code 1.
        // Getting 2 and the option's text shows that the options are judged before the file is
        // missed.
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
    // The first row runs the tool with no arguments at all; in the third, --port has no value
    // after it.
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

// The exit code is 1 and not 2 because the command line is well formed and only the file is
// lacking.
TEST(CliUsageTest, a_missing_catalog_is_named_with_exit_1_by_every_command_that_reads_one) {
    TempDir dir;
    const std::string missing = (dir / "no-such.INI").string();
    const std::vector<std::vector<std::string>> commands = {
        {"catalog"},
        {"catalog", "--check"},
        {"catalog", "--check", "--json"},
        {"show", "1"},
        {"program", "--port", "SIM", "--item", "1"},
        {"installed", "--port", "SIM", "--item", "1"},
        {"verify", "--port", "SIM", "--item", "1"},
    };
    for (std::vector<std::string> args : commands) {
        args.insert(args.end(), {"--catalog", missing});
        const ProcessResult result = RunCli(args);
        EXPECT_EQ(result.ExitCode, 1) << args[0];
        // Compared as a whole, so one more line on stderr would fail the test too.
        EXPECT_EQ(result.Err, "No catalog file at " + missing + "\n") << args[0];
        EXPECT_EQ(result.Out, "") << args[0];
    }
    // With --json the reason ends the event stream instead.
    for (std::string command : {"program", "installed", "verify"}) {
        const ProcessResult result =
            RunCli({command, "--port", "SIM", "--item", "1", "--catalog", missing, "--json"});
        EXPECT_EQ(result.ExitCode, 1) << command;
        // The match stops before the path: JSON escapes some characters, such as backslashes, so
        // the path could differ there from the text in missing.
        EXPECT_NE(result.Out.find("\"message\":\"No catalog file at "), std::string::npos)
            << command << ": " << result.Out;
    }
}

TEST(CliUsageTest, an_item_the_catalog_lacks_is_a_failure_not_a_usage_error) {
    TempDir dir;
    // The catalog holds item 1 alone, so asking for item 2 fails on the lookup.
    WriteFileText(dir / "ostra.INI", "[ITEM_1]\nNAME=Board\nFirmware=board.bin\n");
    for (std::string command : {"program", "installed", "verify"}) {
        const ProcessResult result = RunCli(
            {command, "--port", "SIM", "--item", "2", "--catalog", (dir / "ostra.INI").string()});
        EXPECT_EQ(result.ExitCode, 1) << command;
        EXPECT_EQ(result.Err, "no item 2\n") << command;
    }
}

TEST(CliUsageTest, every_help_names_the_version_option_and_it_works_after_any_command) {
    const ProcessResult main = RunCli({"--help"});
    ASSERT_EQ(main.ExitCode, 0);
    EXPECT_NE(main.Out.find("--version"), std::string::npos);
    const std::string version = RunCli({"--version"}).Out;
    // Checked before the loop, where an empty text would equal another empty text and prove
    // nothing.
    ASSERT_FALSE(version.empty());
    for (const char* command :
         {"ports", "check", "chip", "fuses", "program", "read", "restore-eeprom", "installed",
          "verify", "image", "version", "catalog", "show", "select", "history"}) {
        // No command gets its required options here. chip without --port is otherwise a usage
        // error with exit code 2, so --help and --version must be answered ahead of that check.
        const ProcessResult help = RunCli({command, "--help"});
        EXPECT_EQ(help.ExitCode, 0) << command;
        EXPECT_NE(help.Out.find("--version"), std::string::npos) << command;
        const ProcessResult asked = RunCli({command, "--version"});
        EXPECT_EQ(asked.ExitCode, 0) << command;
        EXPECT_EQ(asked.Out, version) << command;
    }
}

}  // namespace
}  // namespace ostra::test
