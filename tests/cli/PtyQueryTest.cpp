// The two queries through the operating system's serial stack, against ostra-sim on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "cli/CliRun.h"
#include "support/SimProcess.h"

namespace ostra::test {
namespace {

// Each case starts its own simulator with SimOptions, runs Command against the pseudo-terminal
// that sim.Path() names, and expects exit code 0, Printed plus a newline on stdout and nothing on
// stderr. The session tests below instead keep one simulator running, to check what carries over
// between commands and what happens to its symbolic link at the end.
struct QueryCase {
    const char* Name;
    std::vector<std::string> SimOptions;
    const char* Command;
    const char* Printed;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.Name;
}

class PtyQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(PtyQueryTest, prints_the_answer_and_exits_0) {
    const QueryCase& c = GetParam();
    SimProcess sim(c.SimOptions);
    ProcessResult result = RunCli({c.Command, "--port", sim.Path()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, std::string(c.Printed) + "\n");
    EXPECT_EQ(result.Err, "");
}

// The generator at the end turns Name into part of the test's name, so names must be unique and
// hold only letters, digits and underscores. In chip_by_signature_alone the simulator is an
// ATmega8 with signature bytes 95 02, and the expected ATmega32A shows that the answer follows the
// signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, PtyQueryTest,
    ::testing::Values(
        QueryCase{"chip_atmega2560", {"--chip", "ATmega2560"}, "chip", "ATmega2560"},
        QueryCase{"chip_atmega8", {"--chip", "ATmega8"}, "chip", "ATmega8"},
        QueryCase{"chip_by_signature_alone",
                  {"--chip", "ATmega8", "--signature", "95", "02"},
                  "chip",
                  "ATmega32A"},
        // Out-of-step tries each cost a full exchange on the line before the target answers.
        QueryCase{"chip_after_40_tries", {"--sync-after", "40"}, "chip", "ATmega644P"},
        QueryCase{"check_default_version",
                  {"--chip", "ATmega2560"},
                  "check",
                  "BRELO Programmer \"AVR\"  V1.3"},
        QueryCase{"check_other_version",
                  {"--programmer-version", "2.10"},
                  "check",
                  "BRELO Programmer \"AVR\"  V2.10"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PtySessionTest, consecutive_commands_on_one_line_each_get_a_fresh_programmer_session) {
    SimProcess sim({"--chip", "ATmega2560"});
    // Alternating the two commands makes each one, after the first, start on a line the other kind
    // has just used.
    for (int i = 0; i < 3; ++i) {
        ProcessResult chip = RunCli({"chip", "--port", sim.Path()});
        EXPECT_EQ(chip.Out, "ATmega2560\n") << "round " << i << ": " << chip.Err;
        ProcessResult check = RunCli({"check", "--port", sim.Path()});
        EXPECT_EQ(check.Out, "BRELO Programmer \"AVR\"  V1.3\n") << "round " << i;
    }
}

TEST(PtySessionTest, the_link_names_the_line_while_the_simulator_runs_and_goes_with_it) {
    TempDir dir;
    const std::string link = (dir / "ttyOSTRA").string();
    SimProcess sim({"--chip", "ATmega2560", "--link", link});
    EXPECT_EQ(std::filesystem::read_symlink(link), sim.Path());
    ProcessResult result = RunCli({"chip", "--port", link});
    EXPECT_EQ(result.Out, "ATmega2560\n") << result.Err;

    EXPECT_EQ(sim.Stop(), 0);
    // is_symlink looks at the link itself, so a link left dangling after Stop() would still fail
    // here, where exists() would follow it and report false.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace ostra::test
