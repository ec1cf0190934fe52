/*
 * Checks what the tool reports about fuse bytes by running several commands on one simulated chip:
 * program writes the fuses, and a later command reads the chip back. One test compares the whole
 * fuse listing, the other makes the fuse writes fail and looks at where the run stops. The fixture
 * supplies the command lines and a temporary folder for the files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// ostra-cli against ostra-sim over a pseudo-terminal, so the chip keeps what one command left.
class FusesCliTest : public ::testing::Test {
  protected:
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        // Both folders lie in the temporary one, which keeps the runs' files out of the user's
        // home.
        return RunProcess(args, {{"XDG_DATA_HOME", (dir / "data").string()},
                                 {"XDG_STATE_HOME", (dir / "state").string()}});
    }

    std::vector<std::string> ProgramArgs(const std::string& port) {
        // Written anew on each call, so the file is there before the run that names it.
        WriteFileText(dir / "fw.bin", std::string(96, '\x42'));
        return {"program",   "--port", port,        "--firmware", (dir / "fw.bin").string(),
                "--fuse-lo", "0xE2",   "--fuse-hi", "0xD8",       "--fuse-ex",
                "0xFD"};
    }

    TempDir dir;
};

TEST_F(FusesCliTest, fuses_prints_in_hex_what_a_run_wrote) {
    SimProcess sim({"--chip", "ATmega644P"});
    ASSERT_EQ(Cli(ProgramArgs(sim.Path())).ExitCode, 0);
    const ProcessResult fuses = Cli({"fuses", "--port", sim.Path()});
    ASSERT_EQ(fuses.ExitCode, 0) << fuses.Err;
    EXPECT_EQ(fuses.Out,
              "chip           ATmega644P\n"
              "low fuse       E2\n"
              "high fuse      D8\n"
              "extended fuse  FD\n"
              "lock bits      FF\n"
              "signature      1E 96 0A\n"
              "calibration    A4\n");
}

TEST_F(FusesCliTest, verify_fuses_stops_before_the_erase_when_a_fuse_write_did_not_take) {
    WriteFileText(dir / "old.bin", std::string(64, '\x17'));
    // The chip starts with known flash contents, so that an erase would be noticed.
    SimProcess sim(
        {"--chip", "ATmega644P", "--fuse-write-fails", "--flash", (dir / "old.bin").string()});
    std::vector<std::string> args = ProgramArgs(sim.Path());
    args.push_back("--verify-fuses");
    const ProcessResult checked = Cli(args);
    EXPECT_EQ(checked.ExitCode, 1);
    // The low fuse still holds 0x62 where 0xE2 was written. The log must end at that reading, with
    // no later step begun.
    EXPECT_THAT(checked.Out, EndsWith("programming Ex fuse 0xFD\nreading back Lo fuse: 0x62\n"));
    EXPECT_THAT(checked.Err, HasSubstr("Lo fuse reads back as 0x62, not 0xE2 as written"));
    ASSERT_EQ(Cli({"read", "--port", sim.Path(), "--flash", (dir / "now.bin").string()}).ExitCode,
              0);
    // Erased flash reads as 0xFF, so the 64 preloaded bytes of 0x17 survive only if no erase took
    // place.
    EXPECT_EQ(ReadFileText(dir / "now.bin").substr(0, 64), std::string(64, '\x17'))
        << "the chip was erased";

    // Without the flag the same run goes through as it always has.
    const ProcessResult unchecked = Cli(ProgramArgs(sim.Path()));
    // The fuse writes still fail in this simulator, but nothing compares them.
    EXPECT_EQ(unchecked.ExitCode, 0) << unchecked.Err;
    EXPECT_THAT(unchecked.Out, Not(HasSubstr("reading back")));
    EXPECT_THAT(unchecked.Out, EndsWith("done without any problem.\n"));
}

}  // namespace
}  // namespace ostra::test
