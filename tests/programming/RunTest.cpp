/*
 * Drives whole programming runs against a simulated programmer and chip and checks what ends up on
 * the chip, in the log, in the result and in the backup folder. A test usually picks a chip, fills
 * it with known contents, writes a firmware file, sets the parameters and then calls Run. Faults
 * and stop requests come in through the simulator and through hooks on the observer, which the run
 * calls while it works. The common thread is order: settings and firmware are checked before fuses
 * or erase, and the EEPROM is backed up before the erase, so a failure at any point leaves a known
 * state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/FileDigest.h"
#include "programmer/RavaRava.h"
#include "programming/ProgrammingRun.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using sim::ReadCorruption;
using test::SimOpener;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Holds one simulated setup and the expectations about it. The observer and the backup folder last
// for the whole test, so cases in a loop share them, while UseChip gives each case a new chip.
class RunTest : public ::testing::Test {
  protected:
    // Replaces the port, the programmer, the chip and their clock together. Contents and faults
    // set earlier are gone afterwards, and references into the old opener dangle, so it has to
    // come first in a case.
    void UseChip(const std::string& chip) { ports = std::make_unique<SimOpener>(chip); }

    // A binary firmware of the given size with no blank 32-byte block.
    std::string WriteFirmware(std::size_t size, uint8_t seed = 1) {
        // The bytes are also kept in the firmware member for comparison with the chip, and each
        // call overwrites them.
        firmware.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The remainder is at most 250, so no byte is 0xFF, the value of erased flash. With
            // seed 1 the bytes start 1, 14, 27, and i = 20 gives 261 % 251 = 10. Another seed
            // gives other contents at the same size.
            firmware[i] = static_cast<uint8_t>((seed + i * 13) % 251);
        }
        std::string path = (dir / "firmware.bin").string();
        test::WriteFileText(path, std::string(firmware.begin(), firmware.end()));
        return path;
    }

    // Gives the simulated chip an EEPROM and flash worth keeping.
    void GiveChipContents() {
        for (std::size_t i = 0; i < ports->Target().Eeprom().size(); ++i) {
            // The cast keeps the low eight bits: i = 36 gives 255 and i = 37 gives 262 - 256 = 6.
            // Neighbouring bytes differ, so shifted or missing data would show.
            ports->Target().Eeprom()[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        // 0x5A is neither the erased value nor a pattern of the firmware, which lets
        // FlashUntouched notice an erase as well as a write.
        std::fill(ports->Target().Flash().begin(), ports->Target().Flash().end(), 0x5A);
        eepromBefore = ports->Target().Eeprom();
    }

    // Builds a new run each time but uses the test's own opener and observer. The origin is left
    // empty and no store is added, so these runs write no record.
    RunReport Run() {
        ProgrammingRun run(*ports, dir / "backups");
        return run.Execute({parameters, {}}, observer);
    }

    std::vector<std::filesystem::path> Backups() { return test::FilesIn(dir / "backups"); }

    // The last two lines of a run that ended after the erase: the backup, and what to do.
    void ExpectErasedBoardEnd(const std::filesystem::path& backup) {
        // The assertion leaves only this helper, not the calling test. It guards the index below
        // against a log that is too short.
        ASSERT_GE(observer.Log.size(), 2u);
        EXPECT_EQ(observer.Log[observer.Log.size() - 2],
                  "eeprom backup kept in " + backup.string());
        EXPECT_EQ(observer.Log.back(),
                  "the board is erased and its update did not finish; its EEPROM is kept in " +
                      backup.string() + "; to finish the update, run: ostra-cli program --port " +
                      parameters.PortName + " --firmware " + parameters.FlashFile +
                      " --eeprom-from " + backup.string());
    }

    // Has a meaning only after GiveChipContents, which fills the flash with the value looked for
    // here.
    bool FlashUntouched() {
        return std::all_of(ports->Target().Flash().begin(), ports->Target().Flash().end(),
                           [](uint8_t b) { return b == 0x5A; });
    }

    TempDir dir;
    std::unique_ptr<SimOpener> ports = std::make_unique<SimOpener>("ATmega644P");
    RunParameters parameters{"COM3", "", "", "", "", ""};
    test::CollectingFrontEnd observer;
    std::vector<uint8_t> firmware;
    std::vector<uint8_t> eepromBefore;
};

TEST_F(RunTest, a_run_without_fuses_logs_every_step_and_keeps_the_eeprom) {
    UseChip("ATmega64");
    GiveChipContents();
    // 30000 bytes end in the middle of a 32-byte block: 938 blocks make 30016 bytes. That is why
    // the check for blank flash below starts at 30016 and not at 30000.
    parameters.FlashFile = WriteFirmware(30000);
    RunReport result = Run();

    EXPECT_EQ(result.Outcome, RunOutcome::kSucceeded);
    EXPECT_THAT(
        observer.Log,
        ElementsAre("opening serial port COM3", "reseting programmer", "setting port time to 100",
                    "enabling programming mode", "reading chip type...", "chip type is ATmega64",
                    "loading flash file...", "flash file size is 30000", "setting port time to 100",
                    "reading eeprom...", "erasing chip", "programming eeprom...",
                    "programming flash...", "disabling programming mode",
                    "done without any problem."));
    EXPECT_EQ(observer.Chip, "ATmega64");
    EXPECT_EQ(ports->Names, std::vector<std::string>{"COM3"});
    // The erase takes the EEPROM too, so equal contents here mean that it was read before and
    // written back after.
    EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
    EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), ports->Target().Flash().begin()));
    EXPECT_TRUE(std::all_of(ports->Target().Flash().begin() + 30016, ports->Target().Flash().end(),
                            [](uint8_t b) { return b == 0xFF; }));
    // A finished run must leave the chip out of programming mode and the port free for the next
    // one.
    EXPECT_FALSE(ports->PortOpen());
    EXPECT_FALSE(ports->Target().InProgrammingMode());
    EXPECT_EQ(observer.FinishedCalls, 1);
}

TEST_F(RunTest, fuse_texts_in_every_notation_reach_the_chip_as_written) {
    const struct {
        const char* Text;
        uint8_t Value;
    } cases[] = {{"0xE2", 0xE2}, {"$E2", 0xE2}, {"226", 0xE2}, {"  xe2", 0xE2},
                 {"0Xd9", 0xD9}, {"+0", 0x00},  {"255", 0xFF}};
    // Hexadecimal is marked by 0x, $ or x in either case, and a text without a mark is decimal:
    // 226 and 0xE2 are the same value. Leading blanks and a plus sign are accepted. The log shows
    // the text as it was typed, not the number.
    for (const auto& c : cases) {
        // A new chip for each case, so the fuses read below cannot be left over from the case
        // before.
        UseChip("ATmega644P");
        parameters.FlashFile = WriteFirmware(256);
        parameters.FuseLo = c.Text;
        parameters.FuseHi = c.Text;
        parameters.FuseEx = c.Text;
        ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded) << c.Text;
        EXPECT_THAT(ports->Target().Fuses(), ElementsAre(c.Value, c.Value, c.Value)) << c.Text;
        EXPECT_THAT(observer.Log,
                    ::testing::Contains(std::string("programming Lo fuse ") + c.Text));
    }
}

TEST_F(RunTest, a_timing_value_is_sent_after_the_fuses_and_the_two_defaults_stay) {
    parameters.FlashFile = WriteFirmware(256);
    parameters.FuseHi = "0xD8";
    parameters.Speed = "50";
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    // The first two entries are the defaults each run sends; the configured value comes as a third
    // and replaces neither.
    EXPECT_THAT(ports->Programmer->PortTimes(), ElementsAre(100, 100, 50));
    // Gives the position of a line in the log, so comparing two positions compares the order of
    // the steps.
    auto at = [this](const std::string& line) {
        return std::find(observer.Log.begin(), observer.Log.end(), line) - observer.Log.begin();
    };
    EXPECT_LT(at("programming Hi fuse 0xD8"), at("setting port time to 50"));
    EXPECT_LT(at("setting port time to 50"), at("reading eeprom..."));
}

TEST_F(RunTest, a_fuse_or_timing_text_that_does_not_fit_stops_before_the_port_is_opened) {
    // Each case names the field by a pointer to member, so one loop can put a bad text into any of
    // them. Among the texts are values that would look valid if cut to size: 0x1FF would become
    // 0xFF, and 4294967296, which is 2^32, would become 0.
    const struct {
        std::string RunParameters::*Field;
        const char* Name;
        const char* Text;
    } cases[] = {
        {&RunParameters::FuseHi, "Hi fuse", "E2"},
        {&RunParameters::FuseHi, "Hi fuse", "0xE2 "},
        {&RunParameters::FuseHi, "Hi fuse", "12a"},
        {&RunParameters::FuseHi, "Hi fuse", "$"},
        {&RunParameters::FuseHi, "Hi fuse", "0x"},
        {&RunParameters::FuseHi, "Hi fuse", "4294967296"},
        {&RunParameters::FuseHi, "Hi fuse", "0x1FF"},
        {&RunParameters::FuseHi, "Hi fuse", "256"},
        {&RunParameters::FuseEx, "Ex fuse", "-1"},
        {&RunParameters::FuseLo, "Lo fuse", "0x1D9"},
        {&RunParameters::Speed, "timing value", "99999999"},
        {&RunParameters::Speed, "timing value", "0x10000"},
        {&RunParameters::Speed, "timing value", "-5"},
    };
    for (const auto& c : cases) {
        UseChip("ATmega644P");
        GiveChipContents();
        const auto fusesBefore = ports->Target().Fuses();
        // All parameters are set anew, because the case before left its bad text in one of them.
        // The low fuse starts out valid, to show that good settings are not applied ahead of a bad
        // one.
        parameters = {"COM3", WriteFirmware(256), "0xE2", "", "", ""};
        parameters.*c.Field = c.Text;
        RunReport result = Run();
        EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure) << c.Text;
        EXPECT_THAT(result.Message, HasSubstr(std::string(c.Name) + " '" + c.Text + "'"));
        // Not even the valid low fuse before it reached the chip: the port was never opened.
        EXPECT_TRUE(observer.Log.empty()) << c.Text;
        EXPECT_TRUE(ports->Names.empty()) << c.Text;
        EXPECT_EQ(ports->Target().Fuses(), fusesBefore) << c.Text;
        EXPECT_TRUE(FlashUntouched()) << c.Text;
        EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
    }
}

TEST_F(RunTest, an_image_without_data_stops_before_any_fuse_or_erase) {
    // One file of each kind is empty, and one hex file has text but no data records. All three
    // load without an error and give a size of 0, which the run itself then refuses.
    const std::pair<const char*, const char*> files[] = {
        {"empty.hex", ""}, {"notes.hex", "release notes, not firmware\n"}, {"empty.bin", ""}};
    for (const auto& [name, content] : files) {
        UseChip("ATmega644P");
        GiveChipContents();
        test::WriteFileText(dir / name, content);
        parameters.FlashFile = (dir / name).string();
        parameters.FuseHi = "0x11";
        RunReport result = Run();
        EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure) << name;
        EXPECT_EQ(result.Message, parameters.FlashFile + " holds no firmware data");
        EXPECT_EQ(observer.Log.back(), "flash file size is 0") << name;
        // Index 1 is the high fuse. The 0x11 asked for must not be there, since fuses are
        // programmed only after the image has been accepted.
        EXPECT_NE(ports->Target().Fuses()[1], 0x11) << name;
        EXPECT_TRUE(FlashUntouched()) << name;
        EXPECT_EQ(ports->Target().Eeprom(), eepromBefore) << name;
        EXPECT_TRUE(Backups().empty()) << name;
    }
}

TEST_F(RunTest, an_image_larger_than_the_chip_is_refused_before_any_fuse_or_erase) {
    // 1024 bytes is the whole flash of an ATtiny13, so the sizes lie exactly at the limit, one
    // byte above it and well above it.
    const std::pair<std::size_t, bool> sizes[] = {{1024, true}, {1025, false}, {2048, false}};
    for (const auto& [size, fits] : sizes) {
        UseChip("ATtiny13");
        GiveChipContents();
        parameters.FlashFile = WriteFirmware(size);
        parameters.FuseHi = "0x11";
        // The size that fits leaves a backup behind, so the refused ones are checked for adding
        // none and not for an empty folder.
        const std::size_t backupsBefore = Backups().size();
        RunReport result = Run();
        if (fits) {
            EXPECT_EQ(result.Outcome, RunOutcome::kSucceeded) << size;
            continue;
        }
        EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure) << size;
        EXPECT_EQ(result.Message,
                  "firmware is " + std::to_string(size) + " bytes, the ATtiny13 holds 1024");
        EXPECT_EQ(observer.Log.back(), "flash file size is " + std::to_string(size));
        EXPECT_NE(ports->Target().Fuses()[1], 0x11) << size;
        EXPECT_TRUE(FlashUntouched()) << size;
        EXPECT_EQ(Backups().size(), backupsBefore) << size;
    }
}

// The abort asked for at a given virtual time, and when the run told of its end.
struct AbortTiming {
    // Zero means that no abort has been asked for yet. Both times are microseconds on the
    // simulator's clock.
    uint64_t AskedAt = 0;
    uint64_t EndedAt = 0;
};

TEST_F(RunTest, an_abort_ends_a_wait_on_a_dead_line_within_200_ms) {
    const struct {
        const char* Case;
        bool DieAfterErase;
    } cases[] = {{"no programmer at all", false}, {"line dead in the flash write", true}};
    for (const auto& c : cases) {
        UseChip("ATmega644P");
        GiveChipContents();
        parameters.FlashFile = WriteFirmware(4096);
        AbortTiming timing;
        // Taken after UseChip, which creates a new clock together with the opener.
        sim::VirtualClock& clock = *ports->Clock;
        if (c.DieAfterErase) {
            // Used here only as a hook on progress: it returns false and so never stops the run.
            // At 1024 bytes it cuts the line off, and from then on the programmer takes nothing
            // more.
            observer.StopWhen = [&](int32_t position, int32_t, ProgressPhase phase) {
                if (phase == kFlashProgramRunning && position == 1024) {
                    ports->Programmer->Fault().DeadAfter = ports->Programmer->ReceivedCount();
                    // Before the 2 s that the next echo may take have run out.
                    timing.AskedAt = clock.Microseconds + 1'500'000;
                }
                return false;
            };
        } else {
            ports->Programmer->Fault().Silent = true;
            // One second in, while the run is still waiting for a programmer that does not answer.
            timing.AskedAt = clock.Microseconds + 1'000'000;
        }
        // Asked during a wait, unlike StopWhen, which is asked at progress reports. On a dead line
        // no progress comes, so only this check can end the run early.
        observer.StopWaitingWhen = [&] {
            return timing.AskedAt != 0 && clock.Microseconds >= timing.AskedAt;
        };
        observer.OnFinished = [&] { timing.EndedAt = clock.Microseconds; };
        RunReport result = Run();

        EXPECT_EQ(result.Code, kAborted) << c.Case;
        EXPECT_GE(timing.EndedAt, timing.AskedAt) << c.Case;
        // The lower bound above matters as well: without it, a run that failed by itself before
        // the abort would pass, as the unsigned difference is only meaningful when the end comes
        // later.
        EXPECT_LE(timing.EndedAt - timing.AskedAt, 200'000u) << c.Case;
        EXPECT_FALSE(ports->PortOpen()) << c.Case;
        const auto interrupted = std::find(observer.Log.begin(), observer.Log.end(),
                                           "programming interrupted: Aborted.");
        ASSERT_NE(interrupted, observer.Log.end()) << c.Case;
        if (c.DieAfterErase) {
            // Dying after the erase leaves a board without firmware, so the log must go on to name
            // the backup and the way to finish. Without an erase the interruption is the last
            // line.
            ASSERT_EQ(Backups().size(), 1u);
            ExpectErasedBoardEnd(Backups()[0]);
            std::filesystem::remove(Backups()[0]);
        } else {
            EXPECT_EQ(interrupted + 1, observer.Log.end()) << c.Case;
        }
        // The hook refers to this pass's timing and clock, and the observer outlives them.
        observer.StopWhen = nullptr;
    }
}

TEST_F(RunTest, a_line_that_dies_in_the_flash_write_tells_how_long_it_is_silent_until_it_fails) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(4096);
    observer.StopWhen = [&](int32_t position, int32_t, ProgressPhase phase) {
        // Counting from the bytes received so far makes the very next command the first one
        // without an echo.
        if (phase == kFlashProgramRunning && position == 1024) {
            ports->Programmer->Fault().DeadAfter = ports->Programmer->ReceivedCount();
        }
        return false;
    };
    RunReport result = Run();

    EXPECT_EQ(result.Code, kNotConnected);
    // The echo of the next command is waited for 2 s, on the simulator's virtual time; the
    // observer hears of the silence all the way, in steps of the stop check's poll.
    ASSERT_FALSE(observer.Waits.empty());
    EXPECT_LE(observer.Waits.front(), SerialPort::kStopPollMs);
    EXPECT_EQ(observer.Waits.back(), 2000u);
    // Sorted and without equal neighbours together mean strictly rising: each report tells of a
    // longer silence than the one before, up to the full 2000 ms.
    EXPECT_TRUE(std::is_sorted(observer.Waits.begin(), observer.Waits.end()));
    EXPECT_EQ(std::adjacent_find(observer.Waits.begin(), observer.Waits.end()),
              observer.Waits.end());
}

TEST_F(RunTest, a_line_that_answers_never_has_the_run_hear_of_a_wait) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(4096);
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    // Waits are reported only when an answer is late, so a front end can take any report as a sign
    // of silence.
    EXPECT_TRUE(observer.Waits.empty());
}

TEST_F(RunTest, an_abort_before_the_eeprom_is_read_stops_at_its_first_report) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(4096);
    // Asks to stop at the first opportunity. A single report shows that the run obeys at once, and
    // the first report comes with the reading of the EEPROM.
    observer.StopWhen = [](int32_t, int32_t, ProgressPhase) { return true; };
    RunReport result = Run();
    EXPECT_EQ(result.Outcome, RunOutcome::kProgError);
    EXPECT_EQ(result.Code, kAborted);
    EXPECT_EQ(observer.Reports, 1);
    // The nine lines skipped run from opening the port to setting the port time the second time.
    // Nothing about erasing may follow, as the chip is still whole and needs no advice.
    EXPECT_THAT(observer.Log,
                ElementsAre(::testing::_, ::testing::_, ::testing::_, ::testing::_, ::testing::_,
                            ::testing::_, ::testing::_, ::testing::_, ::testing::_,
                            "reading eeprom...", "programming interrupted: Aborted."));
    EXPECT_TRUE(FlashUntouched());
    EXPECT_TRUE(Backups().empty());
}

TEST_F(RunTest, an_abort_during_the_flash_write_leaves_the_eeprom_written_back) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(8192);
    observer.StopWhen = [](int32_t position, int32_t, ProgressPhase phase) {
        // Stops halfway through 8192 bytes, at a report whose position tells how much is already
        // written.
        return phase == kFlashProgramRunning && position == 4096;
    };
    RunReport result = Run();
    EXPECT_EQ(result.Code, kAborted);
    // The EEPROM is written back before the flash, so an abort in the flash write finds it already
    // restored.
    EXPECT_EQ(ports->Target().Eeprom(), eepromBefore);
    EXPECT_TRUE(
        std::equal(firmware.begin(), firmware.begin() + 4096, ports->Target().Flash().begin()));
    // The first byte after the stop is still erased, so nothing was written beyond the reported
    // position.
    EXPECT_EQ(ports->Target().Flash()[4096], 0xFF);
    ASSERT_EQ(Backups().size(), 1u);
    ExpectErasedBoardEnd(Backups()[0]);
}

TEST_F(RunTest, an_abort_seen_only_at_the_closing_report_does_not_stop_the_run) {
    parameters.FlashFile = WriteFirmware(256);
    observer.StopWhen = [](int32_t, int32_t, ProgressPhase phase) {
        // By this report the flash is written completely, and stopping would turn a finished board
        // into a failed run.
        return phase == kFlashProgramEnded;
    };
    EXPECT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    EXPECT_EQ(observer.Log.back(), "done without any problem.");
}

TEST_F(RunTest, a_flash_block_failing_ten_times_ends_with_the_dump) {
    parameters.FlashFile = WriteFirmware(1024);
    // Corrupts ten reads at address 0x100, as many as the attempts allowed for a block. One fewer
    // would let the last attempt pass.
    ports->Programmer->CorruptReads({ReadCorruption::Memory::kFlash, 0x100, 10});
    RunReport result = Run();
    EXPECT_EQ(result.Code, kFlashProgramError);
    EXPECT_EQ(result.Message, "Flash programm error!");
    auto interrupted = std::find(observer.Log.begin(), observer.Log.end(),
                                 "programming interrupted: Flash programm error!");
    ASSERT_NE(interrupted, observer.Log.end());
    std::vector<std::string> tail(interrupted + 1, observer.Log.end());
    // Eight lines of dump, a heading with two lines of data for the written and for the read bytes
    // between two markers, and then the two lines about the erased board.
    ASSERT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail[0], "*** data dump begin ***");
    EXPECT_EQ(tail[1], "Written at Address 0x00000100");
    EXPECT_EQ(tail[4], "Read from Address 0x00000100");
    EXPECT_EQ(tail[7], "*** data dump end ***");
    ASSERT_EQ(Backups().size(), 1u);
    ExpectErasedBoardEnd(Backups()[0]);
}

TEST_F(RunTest, an_eeprom_block_failing_ten_times_ends_without_a_dump) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(256);
    // The two reads before the erase meet the corruption alike, the ten write attempts after it.
    ports->Programmer->CorruptReads({ReadCorruption::Memory::kEeprom, 0, 12});
    RunReport result = Run();
    EXPECT_EQ(result.Code, kEepromProgramError);
    ASSERT_GE(observer.Log.size(), 3u);
    // Third from the end, directly before the two lines about the backup, so no dump lies between
    // them.
    EXPECT_EQ(observer.Log[observer.Log.size() - 3],
              "programming interrupted: EEProm programm error!");
    ASSERT_EQ(Backups().size(), 1u);
    ExpectErasedBoardEnd(Backups()[0]);
}

TEST_F(RunTest, a_line_dead_after_the_erase_leaves_a_backup_of_the_eeprom_the_chip_had) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(4096);
    // Dies in the middle of writing the EEPROM back, after the erase.
    ports->Programmer->Fault().DeadAfter = 2000;
    RunReport result = Run();
    ASSERT_EQ(result.Code, kNotConnected);
    // Makes sure the line died before the EEPROM was complete; otherwise the backup would not be
    // put to the test.
    EXPECT_NE(ports->Target().Eeprom(), eepromBefore);
    ASSERT_EQ(Backups().size(), 1u);
    // The backup is a hex file, so the programmer's own loader reads it, and its flash image then
    // starts with the EEPROM's bytes.
    auto restored = std::make_unique<TRavaRava>();
    restored->LoadFlashFile(Backups()[0].string());
    EXPECT_TRUE(
        std::equal(eepromBefore.begin(), eepromBefore.end(), restored->FlashImage().begin()));
    EXPECT_THAT(Backups()[0].filename().string(), ::testing::StartsWith("ATmega644P-"));
}

TEST_F(RunTest, a_successful_run_keeps_its_backup_but_logs_nothing_of_it) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(256);
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    EXPECT_EQ(Backups().size(), 1u);
    // The path of a backup is of interest only when a board is left unfinished, so a good run
    // keeps quiet about it.
    for (const std::string& line : observer.Log) {
        EXPECT_THAT(line, ::testing::Not(HasSubstr("backup")));
    }
}

TEST_F(RunTest, a_backup_that_cannot_be_written_stops_the_run_before_the_erase) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(256);
    // A regular file with the folder's name makes creating the backup fail. The untouched flash
    // shows that the backup is written before the erase and not alongside it.
    test::WriteFileText(dir / "backups", "a file where the folder should be");
    RunReport result = Run();
    EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure);
    EXPECT_THAT(result.Message, HasSubstr("backups"));
    EXPECT_EQ(observer.Log.back(), "reading eeprom...");
    EXPECT_TRUE(FlashUntouched());
    EXPECT_FALSE(ports->PortOpen());
}

TEST_F(RunTest, a_firmware_file_that_cannot_be_opened_stops_before_any_fuse_or_erase) {
    // A folder is tried as well, since on some systems it can be opened like a file and fails only
    // when read.
    for (std::string file : {(dir / "missing.hex").string(), dir.path().string()}) {
        UseChip("ATmega644P");
        GiveChipContents();
        parameters.FlashFile = file;
        parameters.FuseHi = "0x11";
        RunReport result = Run();
        EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure) << file;
        EXPECT_THAT(result.Message, HasSubstr(file));
        EXPECT_EQ(observer.Log.back(), "loading flash file...");
        EXPECT_NE(ports->Target().Fuses()[1], 0x11);
        EXPECT_TRUE(FlashUntouched());
    }
}

TEST_F(RunTest, a_checked_firmware_is_programmed_from_the_bytes_read_before_the_port_opened) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(4096, 1);
    // A copy, because WriteFirmware in the hook below overwrites the member as well as the file.
    const std::vector<uint8_t> checked = firmware;
    parameters.FirmwareSha256 = Sha256Text(std::string(checked.begin(), checked.end()));
    // Whatever happens to the file once the port is open never reaches the chip.
    observer.OnLogLine = [&](const std::string& line) {
        // This line is logged as the port opens, after a firmware with a digest has been read and
        // checked. A second reading would bring the bytes of seed 2 to the chip.
        if (line == "opening serial port COM3") {
            WriteFirmware(4096, 2);
        }
    };
    RunReport result = Run();
    ASSERT_EQ(result.Outcome, RunOutcome::kSucceeded) << result.Message;
    EXPECT_THAT(observer.Log, ::testing::Contains("flash file size is 4096"));
    EXPECT_TRUE(std::equal(checked.begin(), checked.end(), ports->Target().Flash().begin()));
    EXPECT_NE(firmware, checked) << "the file did change";
}

TEST_F(RunTest, a_firmware_that_does_not_match_its_digest_is_refused_before_the_port_opens) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(4096);
    const std::string actual = Sha256Text(std::string(firmware.begin(), firmware.end()));
    const std::string other = Sha256Text("another release");
    // The first digest is well formed but belongs to other data. The rest are malformed: 3 digits,
    // 65 digits, and 64 characters of which the last is not hexadecimal. They get a message about
    // the digest itself, not about a mismatch.
    const struct {
        std::string Digest;
        std::string Says;
    } cases[] = {
        {other, parameters.FlashFile + " does not match the catalog's SHA256: the file's is " +
                    actual + ", the catalog gives " + other},
        {"abc", "SHA256 'abc' of " + parameters.FlashFile + " is not 64 hexadecimal digits"},
        {actual + "0", "is not 64 hexadecimal digits"},
        {std::string(63, '0') + "g", "is not 64 hexadecimal digits"},
    };
    for (const auto& c : cases) {
        parameters.FirmwareSha256 = c.Digest;
        parameters.FuseHi = "0x11";
        RunReport result = Run();
        EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure) << c.Digest;
        EXPECT_THAT(result.Message, HasSubstr(c.Says));
        // An empty log and no port name mean that the refusal came before the port was touched, so
        // one chip can serve all the cases.
        EXPECT_TRUE(observer.Log.empty()) << c.Digest;
        EXPECT_TRUE(ports->Names.empty()) << c.Digest;
        EXPECT_NE(ports->Target().Fuses()[1], 0x11);
        EXPECT_TRUE(FlashUntouched());
    }
}

TEST_F(RunTest, a_digest_matches_whatever_the_case_of_its_letters) {
    GiveChipContents();
    parameters.FlashFile = WriteFirmware(512);
    std::string digest = Sha256Text(std::string(firmware.begin(), firmware.end()));
    // Capitals in the catalog must not make a matching file look different.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    parameters.FirmwareSha256 = digest;
    EXPECT_EQ(Run().Outcome, RunOutcome::kSucceeded);
}

TEST_F(RunTest, a_checked_firmware_that_cannot_be_read_is_refused_before_the_port_opens) {
    GiveChipContents();
    parameters.FlashFile = (dir / "missing.hex").string();
    // Well formed on purpose, so that the refusal comes from the missing file and not from the
    // digest. Without a digest the same file is missed only after the port is open.
    parameters.FirmwareSha256 = std::string(64, 'a');
    RunReport result = Run();
    EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure);
    EXPECT_THAT(result.Message, HasSubstr(parameters.FlashFile));
    EXPECT_TRUE(observer.Log.empty());
    EXPECT_TRUE(ports->Names.empty());
}

TEST_F(RunTest, a_hex_file_with_a_bad_checksum_is_reported_and_nothing_is_written) {
    GiveChipContents();
    parameters.FlashFile = (dir / "bad.hex").string();
    parameters.FuseHi = "0x11";
    // The second line's bytes 02, 00, 10, 00, AA and BB add up to 0x177, so the checksum that fits
    // is 0x89, one less than the 0x8A given. It stands after an end record, which shows that the
    // lines behind one are checked too.
    test::WriteFileText(dir / "bad.hex", ":00000001FF\r\n:02001000AABB8A\r\n:00000001FF\r\n");
    RunReport result = Run();
    EXPECT_EQ(result.Code, kBadChecksum);
    // The file and the line number come on a line of their own after the general message, so that
    // the faulty place can be found.
    EXPECT_THAT(std::vector<std::string>(observer.Log.end() - 3, observer.Log.end()),
                ElementsAre("loading flash file...",
                            "programming interrupted: Error loading hex file. (Bad checksum)",
                            parameters.FlashFile + " line 2: bad checksum"));
    EXPECT_NE(ports->Target().Fuses()[1], 0x11);
    EXPECT_TRUE(FlashUntouched());
}

TEST_F(RunTest, no_programmer_is_reported_after_the_read_time_out) {
    // Nothing answers at all, so the run gives up by its own time-out on the simulator's clock,
    // before a chip is named.
    ports->Programmer->Fault().Silent = true;
    parameters.FlashFile = WriteFirmware(256);
    RunReport result = Run();
    EXPECT_EQ(result.Code, kNotConnected);
    EXPECT_EQ(observer.Log.back(), "programming interrupted: Programmer not connected.");
    EXPECT_EQ(observer.Chip, "");
    EXPECT_FALSE(ports->PortOpen());
}

TEST_F(RunTest, a_port_held_by_someone_else_is_reported_as_in_use) {
    parameters.FlashFile = WriteFirmware(256);
    // Has to stay in scope during the run: the port is held only as long as this object lives.
    auto holder = ports->Open("COM3");
    RunReport result = Run();
    EXPECT_EQ(result.Code, kPortInUse);
    EXPECT_THAT(
        observer.Log,
        ElementsAre("opening serial port COM3",
                    "programming interrupted: Error opening serial port. Port already in use?"));
}

}  // namespace
}  // namespace ostra
