/*
 * Checks the search for an EEPROM backup that a failed run left behind without writing it back.
 * Run records are built on a simulated clock, appended to a record file in a temporary folder and
 * then searched by port. A failure after the erase makes the run's backup a candidate, and later
 * records that used the same file as their EEPROM source can settle it. The backup file must also
 * still exist to be given. A separate test covers the time text that the records carry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "programming/UnrestoredBackup.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using namespace std::chrono;
using test::TempDir;

// Building a record moves the clock on, so records should be built in the order in which they are
// appended; otherwise their start times and their order in the file disagree.
class UnrestoredBackupTest : public ::testing::Test {
  protected:
    // A backup file that exists, under a name of its own.
    std::string Backup(const std::string& name) {
        // The content is a single Intel HEX end record without data, since these tests need the
        // file only to exist.
        const std::filesystem::path file = dir / (name + ".eep.hex");
        test::WriteFileText(file, ":00000001FF\n");
        return file.string();
    }

    // The erased flag decides whether the failure counts: with false, the run stopped before the
    // erase and its backup is not wanted.
    RunRecord Failed(const std::string& port, const std::string& backup, bool erased = true) {
        RunRecord record = Ok(port, backup);
        record.Outcome = "link_error";
        record.Code = 4;
        record.Erased = erased;
        return record;
    }

    // With fromBackup set, the named backup is the file the run took its EEPROM data from, not
    // merely one it saved.
    RunRecord Ok(const std::string& port, const std::string& backup, bool fromBackup = false) {
        RunRecord record;
        record.Start = IsoUtcText(now);
        // Ten minutes is longer than the 2.5 s duration, so successive runs never overlap.
        now += 10min;
        record.DurationMs = 2500;
        record.Port = port;
        record.Chip = "ATmega644P";
        record.Outcome = "ok";
        record.EepromBackup = backup;
        record.Erased = true;
        record.EepromFromBackup = fromBackup;
        return record;
    }

    // A restore writes EEPROM without erasing, so a failed one leaves the backup as outstanding as
    // it was before.
    RunRecord Restore(const std::string& port, const std::string& backup, bool ok) {
        RunRecord record = Ok(port, backup, true);
        record.Kind = "restore_eeprom";
        record.Erased = false;
        if (!ok) {
            record.Outcome = "failure";
        }
        return record;
    }

    void Append(const RunRecord& record) { AppendRunRecord(recordFile, record); }

    // Reduces the result to the path text, so that tests can compare it with a string or nullopt.
    std::optional<std::string> Found(const std::string& port) {
        const std::optional<UnrestoredBackup> found = FindUnrestoredBackup(recordFile, port);
        if (!found) {
            return std::nullopt;
        }
        return found->Backup.string();
    }

    // Must stay above recordFile, whose initialiser uses it; members are initialised in the order
    // of declaration.
    TempDir dir;
    std::filesystem::path recordFile = dir / "runs.jsonl";
    system_clock::time_point now = sys_days{2026y / 12 / 16} + 8h;
};

// The good run on COM4 comes later, yet it neither hides the failure on COM3 nor makes its own
// backup a candidate.
TEST_F(UnrestoredBackupTest, a_run_that_failed_after_the_erase_leaves_its_backup_for_its_port) {
    const std::string b = Backup("b");
    Append(Ok("COM3", Backup("earlier")));
    Append(Failed("COM3", b));
    Append(Ok("COM4", Backup("elsewhere")));
    const std::optional<UnrestoredBackup> found = FindUnrestoredBackup(recordFile, "COM3");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Backup.string(), b);
    EXPECT_EQ(found->Record.Outcome, "link_error");
    // The failed run is the second record, so it starts at 08:10 and stops 2.5 s later, at
    // 08:10:02.5.
    EXPECT_EQ(found->StoppedAt, sys_days{2026y / 12 / 16} + 8h + 10min + 2500ms);
    EXPECT_EQ(Found("COM4"), std::nullopt);
}

// Each row adds its runs after a failed run on COM3 and then asks for COM3 again. What counts is
// the backup file, not the port: a good restore through COM9 settles it, but a good run on COM3
// that did not use the file does not.
TEST_F(UnrestoredBackupTest, what_follows_a_failed_run_decides_whether_its_backup_is_back) {
    const struct {
        const char* Case;
        // A function rather than a ready list, so that these runs are built after the failed one
        // and get later start times.
        std::function<std::vector<RunRecord>(const std::string& b)> After;
        bool Unrestored;
    } cases[] = {
        {"nothing", [](const std::string&) { return std::vector<RunRecord>{}; }, true},
        {"a run that wrote it",
         [this](const std::string& b) { return std::vector<RunRecord>{Ok("COM3", b, true)}; },
         false},
        {"a restore of it",
         [this](const std::string& b) { return std::vector<RunRecord>{Restore("COM9", b, true)}; },
         false},
        {"a restore of it that failed",
         [this](const std::string& b) { return std::vector<RunRecord>{Restore("COM3", b, false)}; },
         true},
        {"a run with it that failed before the erase",
         [this](const std::string& b) {
             // Nothing was erased here, so the earlier failure on COM3 still stands.
             RunRecord run = Failed("COM3", b, false);
             run.EepromFromBackup = true;
             return std::vector<RunRecord>{run};
         },
         true},
        {"a run with it that failed after the erase, on another port",
         [this](const std::string& b) {
             // This run did erase, with b as its source, so the search for COM3 no longer gives b.
             RunRecord run = Failed("COM7", b);
             run.EepromFromBackup = true;
             return std::vector<RunRecord>{run};
         },
         false},
        {"a good run of its own on the same port",
         [this](const std::string&) { return std::vector<RunRecord>{Ok("COM3", Backup("blank"))}; },
         true},
    };
    for (const auto& c : cases) {
        // Each case starts without records. On the first pass there is no file yet, which remove
        // reports by returning false rather than by throwing.
        std::filesystem::remove(recordFile);
        const std::string b = Backup("b");
        Append(Failed("COM3", b));
        for (const RunRecord& record : c.After(b)) {
            Append(record);
        }
        // The optional is spelled out because a string and nullopt have no common type for the
        // conditional.
        EXPECT_EQ(Found("COM3"), c.Unrestored ? std::optional<std::string>(b) : std::nullopt)
            << c.Case;
    }
}

// Both failures are outstanding together; deleting the newer file shows that the search goes on to
// the older record instead of giving up.
TEST_F(UnrestoredBackupTest, the_newest_is_given_and_a_backup_that_is_gone_is_passed_over) {
    const std::string older = Backup("older");
    const std::string newer = Backup("newer");
    Append(Failed("COM3", older));
    Append(Failed("COM3", newer));
    EXPECT_EQ(Found("COM3"), newer);
    std::filesystem::remove(newer);
    EXPECT_EQ(Found("COM3"), older);
}

TEST_F(UnrestoredBackupTest, torn_lines_and_runs_before_the_erase_are_no_answer) {
    const std::string b = Backup("b");
    Append(Failed("COM3", b, false));
    // Adds a line cut off in the middle of its JSON. The old content is read completely before the
    // file is written again, because arguments are evaluated before the call.
    test::WriteFileText(recordFile, test::ReadFileText(recordFile) + "{\"start\":\"20\n");
    EXPECT_EQ(Found("COM3"), std::nullopt);
}

// The 7 ms must be padded to .007 to come back unchanged. Refused are a day or hour outside the
// calendar, a missing Z and anything after the Z.
TEST(IsoUtcTime, reads_back_what_the_records_write_and_nothing_else) {
    const system_clock::time_point when = sys_days{2026y / 2 / 28} + 23h + 59min + 59s + 7ms;
    EXPECT_EQ(ParseIsoUtcText(IsoUtcText(when)), when);
    for (const char* text : {"", "2026-02-30T00:00:00.000Z", "2026-02-28T24:00:00.000Z",
                             "2026-02-28T23:59:59.007", "2026-02-28T23:59:59.007Zx"}) {
        EXPECT_EQ(ParseIsoUtcText(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace ostra
