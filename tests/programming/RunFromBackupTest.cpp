// A board that an update left erased gets its EEPROM from the backup, never from the blank chip:
// given as a backup to the run, or offered from the run log when the EEPROM reads blank.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programmer/FirmwareLoader.h"
#include "programming/EepromBackup.h"
#include "programming/MemoryJobs.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;
using ::testing::Contains;
using ::testing::HasSubstr;

// Answers the question whether to put an unrestored backup back with Take.
class OfferFrontEnd : public test::CollectingFrontEnd {
  public:
    OfferFrontEnd() {
        Answer = [this](const RunQuestion& question) {
            Offered.push_back(std::get<run_question::PutBackUnrestored>(question).Backup);
            return Take;
        };
    }

    bool Take = false;
    std::vector<UnrestoredBackup> Offered;
};

class RunFromBackupTest : public ::testing::Test {
  protected:
    RunFromBackupTest() {
        for (std::size_t i = 0; i < board.size(); ++i) {
            // Blank blocks in the middle, as many devices leave parts of their EEPROM unused.
            board[i] = i >= 512 && i < 1024 ? 0xFF : static_cast<uint8_t>(i * 13 + 1);
        }
        test::WriteFileText(dir / "fw.bin", std::string(4096, '\x3C'));
        parameters.FlashFile = (dir / "fw.bin").string();
    }

    // The board's EEPROM as a backup of it, as a run saves it.
    std::string WriteBoardBackup() {
        const std::filesystem::path file = dir / "ATmega644P-20261216-080000.000-SIM.eep.hex";
        SaveMemoryFile(file.string(), board);
        return file.string();
    }

    std::vector<std::filesystem::path> Backups() { return test::FilesIn(dir / "backups"); }

    RunReport Run() {
        ProgrammingRun run(ports, dir / "backups");
        RunJournal journal(recordFile);
        run.AddStore(journal);
        const RunRequest request{parameters, {"ostra-cli", {}, "", ""}};
        const RunReport report = run.Execute(request, observer);
        record = MakeRunRecord(request, report);
        return report;
    }

    // An update that dies after the erase, with its record; the board is left with a blank
    // EEPROM, as when the line dies before the write-back.
    std::string FailAfterErase() {
        std::copy(board.begin(), board.end(), ports.Target().Eeprom().begin());
        ports.Programmer->Fault().DeadAfter = ports.Programmer->ReceivedCount() + 4000;
        EXPECT_EQ(Run().Code, kNotConnected);
        ports.Programmer->Fault().DeadAfter.reset();
        EXPECT_TRUE(record.Erased);
        std::fill(ports.Target().Eeprom().begin(), ports.Target().Eeprom().end(), uint8_t{0xFF});
        return record.EepromBackup;
    }

    TempDir dir;
    SimOpener ports{"ATmega644P"};
    std::filesystem::path recordFile = dir / "runs.jsonl";
    std::vector<uint8_t> board = std::vector<uint8_t>(2048);
    RunParameters parameters{"SIM", "", "", "0xD9", "", ""};
    OfferFrontEnd observer;
    RunRecord record;
};

TEST_F(RunFromBackupTest, a_given_backup_goes_onto_an_erased_board_and_no_blank_backup_is_made) {
    parameters.EepromFrom = WriteBoardBackup();
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded) << observer.Report.Message;
    EXPECT_EQ(ports.Target().Eeprom(), board);
    EXPECT_TRUE(Backups().empty());
    EXPECT_EQ(observer.Backup, std::filesystem::path(parameters.EepromFrom));
    EXPECT_EQ(record.EepromBackup, parameters.EepromFrom);
    EXPECT_TRUE(record.EepromFromBackup);
    EXPECT_EQ(observer.Log.back(), "done without any problem.");
}

TEST_F(RunFromBackupTest, a_chip_that_keeps_its_eeprom_through_the_erase_gets_the_backup_exactly) {
    // EESAVE set, and the EEPROM holds bytes of its own where the backup is blank: those are
    // written over, and kept in a backup of their own first.
    ports.Target().SetEepromKeptByErase(true);
    std::fill(ports.Target().Eeprom().begin(), ports.Target().Eeprom().end(), uint8_t{0x0F});
    parameters.EepromFrom = WriteBoardBackup();
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded) << observer.Report.Message;
    EXPECT_EQ(ports.Target().Eeprom(), board);
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(LoadEepromBackup(Backups()[0].string()).Bytes, std::vector<uint8_t>(2048, 0x0F));
    EXPECT_THAT(observer.Log,
                Contains("the board's eeprom holds data that " + parameters.EepromFrom +
                         " lacks; it is kept in " + Backups()[0].string()));
    EXPECT_EQ(record.EepromReplaced, Backups()[0].string());
}

TEST_F(RunFromBackupTest, a_backup_that_does_not_fit_is_refused_before_the_port_opens) {
    const std::string incomplete = (dir / "ATmega644P-short.eep.hex").string();
    SaveMemoryFile(incomplete, std::vector<uint8_t>(2000, 0x00));
    for (const std::string& file : {incomplete, (dir / "ATmega644P-missing.eep.hex").string(),
                                    (dir / "board.hex").string()}) {
        parameters.EepromFrom = file;
        const RunReport result = Run();
        EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure) << file;
        EXPECT_THAT(result.Message, HasSubstr(file));
        EXPECT_TRUE(observer.Log.empty()) << file;
        EXPECT_TRUE(ports.Names.empty()) << file;
        EXPECT_FALSE(record.Erased);
    }
}

TEST_F(RunFromBackupTest, a_backup_of_another_chip_stops_before_any_fuse_or_erase) {
    std::copy(board.begin(), board.end(), ports.Target().Eeprom().begin());
    const std::string other = (dir / "ATmega8-20261216-080000.000-SIM.eep.hex").string();
    SaveMemoryFile(other, std::vector<uint8_t>(512, 0x00));
    parameters.EepromFrom = other;
    const auto fuses = ports.Target().Fuses();
    const RunReport result = Run();
    EXPECT_EQ(result.Outcome, RunOutcome::kOtherFailure);
    EXPECT_EQ(result.Message,
              other + " was made from an ATmega8, but the connected chip is an ATmega644P");
    EXPECT_EQ(ports.Target().Fuses(), fuses);
    EXPECT_EQ(ports.Target().Eeprom(), board);
    EXPECT_FALSE(record.Erased);
}

TEST_F(RunFromBackupTest, a_retry_that_fails_after_the_erase_names_the_given_backup_again) {
    parameters.EepromFrom = WriteBoardBackup();
    ports.Programmer->Fault().DeadAfter = 4000;
    ASSERT_EQ(Run().Code, kNotConnected);
    EXPECT_TRUE(Backups().empty()) << "a blank backup was made";
    ASSERT_GE(observer.Log.size(), 2u);
    EXPECT_EQ(observer.Log[observer.Log.size() - 2],
              "eeprom backup kept in " + parameters.EepromFrom);
    EXPECT_THAT(observer.Log.back(), HasSubstr("--eeprom-from " + parameters.EepromFrom));
    EXPECT_EQ(record.EepromBackup, parameters.EepromFrom);
    EXPECT_TRUE(record.Erased);
}

TEST_F(RunFromBackupTest, a_blank_eeprom_is_offered_the_unrestored_backup_of_its_port) {
    const std::string backup = FailAfterErase();
    const RunRecord failed = record;

    // Declined: the run goes on with the blank EEPROM, and the backup stays unrestored.
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    ASSERT_EQ(observer.Offered.size(), 1u);
    EXPECT_EQ(observer.Offered[0].Backup.string(), backup);
    EXPECT_EQ(observer.Offered[0].Record.Start, failed.Start);
    EXPECT_EQ(observer.Offered[0].Record.Port, "SIM");
    EXPECT_NE(ports.Target().Eeprom(), board);
    EXPECT_FALSE(record.EepromFromBackup);

    // Taken: the backup goes on, and the run log no longer has it unrestored.
    std::fill(ports.Target().Eeprom().begin(), ports.Target().Eeprom().end(), uint8_t{0xFF});
    observer.Take = true;
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded) << observer.Report.Message;
    EXPECT_EQ(observer.Offered.size(), 2u);
    EXPECT_EQ(ports.Target().Eeprom(), board);
    EXPECT_EQ(record.EepromBackup, backup);
    EXPECT_TRUE(record.EepromFromBackup);
    EXPECT_FALSE(FindUnrestoredBackup(recordFile, "SIM"));
}

TEST_F(RunFromBackupTest, nothing_is_offered_when_switched_off_or_the_eeprom_holds_data) {
    FailAfterErase();
    parameters.OfferUnrestoredBackup = false;
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    parameters.OfferUnrestoredBackup = true;
    ports.Target().Eeprom()[100] = 0x00;
    ASSERT_EQ(Run().Outcome, RunOutcome::kSucceeded);
    EXPECT_TRUE(observer.Offered.empty());
}

}  // namespace
}  // namespace ostra
