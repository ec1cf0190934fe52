/*
 * Runs programming jobs and separate fuse reads against a simulated chip and checks both the
 * values returned and the bytes sent. Program writes a small firmware and three fuses through
 * ProgrammingRun, while Instructions and AnyRead pick the five-byte instructions out of the
 * simulated port's log. Chip and log both live in the fixture's ports, so a read after a run sees
 * the fuses that run wrote, and its frames follow the run's in the same log. The verify tests also
 * rely on the order of the lines collected by the front end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "programmer/RavaRava.h"
#include "programming/FuseReading.h"
#include "programming/ProgrammingRun.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class FuseReadingTest : public ::testing::Test {
  protected:
    // The fuses come in three notations on purpose: 0xE2, $D8 and decimal 253 must reach the chip
    // as 0xE2, 0xD8 and 0xFD.
    RunReport Program(bool verifyFuses) {
        test::WriteFileText(dir / "fw.bin", std::string(100, '\x11'));
        RunParameters parameters{"SIM", (dir / "fw.bin").string(), "0xE2", "$D8", "253", ""};
        parameters.VerifyFuses = verifyFuses;
        ProgrammingRun run(ports, dir / "backups");
        return run.Execute({parameters, {}}, observer);
    }

    // The instructions that went out, as their five bytes.
    std::vector<std::vector<uint8_t>> Instructions() {
        std::vector<std::vector<uint8_t>> frames;
        // Length alone decides here, so a five-byte write of another kind would be counted as an
        // instruction too.
        for (const auto& write : test::WireCallsOf(ports.Log()).Writes) {
            if (write.size() == 5) {
                frames.push_back(write);
            }
        }
        return frames;
    }

    bool AnyRead(uint8_t b1, uint8_t b2) {
        const auto frames = Instructions();
        return std::any_of(frames.begin(), frames.end(),
                           [&](const auto& f) { return f[0] == b1 && f[1] == b2; });
    }

    TempDir dir;
    SimOpener ports{"ATmega644P"};
    test::CollectingFrontEnd observer;
};

TEST_F(FuseReadingTest, fuses_read_back_as_a_run_wrote_them_with_fifth_byte_zero) {
    ASSERT_EQ(Program(false).Outcome, RunOutcome::kSucceeded);
    // The run's own instructions are already logged; this count marks where those of ReadChipFuses
    // begin.
    const std::size_t before = Instructions().size();

    const FuseReading reading = ReadChipFuses(ports, "SIM");
    EXPECT_EQ(reading.Chip, "ATmega644P");
    EXPECT_EQ(reading.Low, 0xE2);
    EXPECT_EQ(reading.High, 0xD8);
    EXPECT_EQ(reading.Extended, 0xFD);
    EXPECT_EQ(reading.Lock, 0xFF);
    EXPECT_THAT(reading.Signature, ElementsAre(0x1E, 0x96, 0x0A));
    EXPECT_EQ(reading.Calibration.size(), 1u);

    const auto frames = Instructions();
    std::vector<std::vector<uint8_t>> reads(frames.begin() + static_cast<long>(before),
                                            frames.end());
    // remove_if only moves the kept frames forward; the erase up to end() is what shortens the
    // list.
    reads.erase(std::remove_if(reads.begin(), reads.end(),
                               [](const auto& f) { return f[0] == 0xAC; }),  // programming enable
                reads.end());
    // The chip's identification reads signature bytes 1 and 2 first.
    ASSERT_GE(reads.size(), 2u);
    // The size check above keeps this range inside the vector. What remains must match in order as
    // well as in content.
    reads.erase(reads.begin(), reads.begin() + 2);
    EXPECT_THAT(
        reads,
        ElementsAre(
            ElementsAre(0x50, 0x00, 0x00, 0x00, 0x00), ElementsAre(0x58, 0x08, 0x00, 0x00, 0x00),
            ElementsAre(0x50, 0x08, 0x00, 0x00, 0x00), ElementsAre(0x58, 0x00, 0x00, 0x00, 0x00),
            ElementsAre(0x30, 0x00, 0x00, 0x00, 0x00), ElementsAre(0x30, 0x00, 0x01, 0x00, 0x00),
            ElementsAre(0x30, 0x00, 0x02, 0x00, 0x00), ElementsAre(0x38, 0x00, 0x00, 0x00, 0x00)));
    EXPECT_FALSE(ports.PortOpen());
}

TEST_F(FuseReadingTest, a_chip_without_an_extended_fuse_is_not_asked_for_one) {
    SimOpener mega32("ATmega32");
    const FuseReading reading = ReadChipFuses(mega32, "SIM");
    EXPECT_TRUE(reading.Low && reading.High && reading.Lock);
    EXPECT_FALSE(reading.Extended);
    EXPECT_EQ(reading.Calibration.size(), 4u);
}

TEST_F(FuseReadingTest, verify_fuses_reads_back_each_written_fuse_before_the_eeprom) {
    const RunReport result = Program(true);
    ASSERT_EQ(result.Outcome, RunOutcome::kSucceeded) << result.Message;
    // Starting from the last fuse written shows that the read-backs form one group after the
    // writes, directly followed by the EEPROM read.
    const auto ex = std::find(observer.Log.begin(), observer.Log.end(), "programming Ex fuse 253");
    ASSERT_NE(ex, observer.Log.end());
    EXPECT_THAT(std::vector<std::string>(ex + 1, ex + 5),
                ElementsAre("reading back Lo fuse: 0xE2", "reading back Hi fuse: 0xD8",
                            "reading back Ex fuse: 0xFD", "reading eeprom..."));
}

TEST_F(FuseReadingTest, a_fuse_that_did_not_take_stops_the_run_before_the_erase) {
    ports.Target().SetFuseWritesFail(true);
    // An erase would turn the flash to 0xFF, so 0x5A in each byte afterwards proves that none took
    // place.
    std::fill(ports.Target().Flash().begin(), ports.Target().Flash().end(), 0x5A);
    const RunReport result = Program(true);
    EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure);
    EXPECT_THAT(result.Message, HasSubstr("Lo fuse reads back as 0x62, not 0xE2"));
    // The run ends at the first mismatch: Hi and Ex are not read back any more.
    EXPECT_EQ(observer.Log.back(), "reading back Lo fuse: 0x62");
    EXPECT_TRUE(std::all_of(ports.Target().Flash().begin(), ports.Target().Flash().end(),
                            [](uint8_t b) { return b == 0x5A; }))
        << "the chip was erased";
}

TEST_F(FuseReadingTest, without_verify_fuses_nothing_is_read_back_even_when_writes_fail) {
    // The same fault as in the test above, so the different outcome comes from the flag alone.
    ports.Target().SetFuseWritesFail(true);
    EXPECT_EQ(Program(false).Outcome, RunOutcome::kSucceeded);
    EXPECT_FALSE(AnyRead(0x50, 0x00));
    EXPECT_FALSE(AnyRead(0x58, 0x08));
    EXPECT_FALSE(AnyRead(0x50, 0x08));
    EXPECT_EQ(observer.Log.back(), "done without any problem.");
}

}  // namespace
}  // namespace ostra
