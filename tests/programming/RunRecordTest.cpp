/*
 * Runs the programming sequence against a simulated chip with a journal attached and checks the
 * JSON line that each run leaves in the run log. The fixture's RunOnce wires up run, journal and
 * front end around one adjustable clock, then hands back the record as it stood on disk when the
 * run reported its end. Tests change the parameters, the simulated chip or the log's path before
 * calling it, since it reads them at that moment. The later tests leave the run out and check how
 * single lines are parsed and formatted, with out-of-range numbers, older records and broken text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using namespace std::chrono;
using test::SimOpener;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Follows the run; the clock moves on when the chip is named, so a run that gets that far
// lasts 1.234 s. At the end it looks at what the run log holds at that moment.
class WatchingFrontEnd : public test::CollectingFrontEnd {
  public:
    // Keeps a reference to the clock, so moving it here moves the time the run sees. The clock
    // must outlive this object.
    WatchingFrontEnd(system_clock::time_point& now, std::filesystem::path recordFile)
        : now_(now), recordFile_(std::move(recordFile)) {}

    // Acts before it passes the event on. Reading the log inside the Finished event, and not after
    // Execute, is what proves that the record is written before the end is reported.
    void Hear(const RunEvent& event) override {
        if (std::holds_alternative<run_event::ChipFound>(event)) {
            now_ += 1234ms;
        } else if (std::holds_alternative<run_event::Finished>(event)) {
            RecordAtEnd =
                std::filesystem::exists(recordFile_) ? test::ReadFileText(recordFile_) : "";
        }
        CollectingFrontEnd::Hear(event);
    }

    // Whole text of the run log at the Finished event, or empty if there was no file by then.
    std::string RecordAtEnd;

  private:
    system_clock::time_point& now_;
    std::filesystem::path recordFile_;
};

class RunRecordTest : public ::testing::Test {
  protected:
    // Performs one run and returns the last line of the log as JSON, or a null value if there was
    // no log at its end. The outcome, log lines and raw text stay in the fixture for further
    // checks. The journal is built from recordFile on each call, so a second call appends to the
    // same file.
    nlohmann::json RunOnce(std::function<void(const std::string&)> onLogLine = {}) {
        WatchingFrontEnd observer(now, recordFile);
        observer.OnLogLine = std::move(onLogLine);
        ProgrammingRun run(ports, dir / "backups", [this] { return now; });
        RunJournal journal(recordFile);
        // The journal has to be added before Execute, or the run would have nowhere to put its
        // record.
        run.AddStore(journal);
        RunReport result = run.Execute({parameters, origin}, observer);
        log = observer.Log;
        result_ = result;
        recordAtEnd = observer.RecordAtEnd;
        if (recordAtEnd.empty()) {
            return nullptr;
        }
        EXPECT_EQ(recordAtEnd.back(), '\n');
        // The search starts before the closing line break, so it finds the one ahead of the last
        // line. For "a\nb\n" it starts at index 2, finds 1 and cuts from 2. With a single line
        // rfind gives npos, and npos + 1 wraps to 0, the start of the text.
        const std::string lastLine =
            recordAtEnd.substr(recordAtEnd.rfind('\n', recordAtEnd.size() - 2) + 1);
        return nlohmann::json::parse(lastLine);
    }

    // Declaration order matters here: recordFile and firmware are built from dir, and parameters
    // copies firmware.
    TempDir dir;
    SimOpener ports{"ATmega644P"};
    std::filesystem::path recordFile = dir / "state" / "ostra" / "runs.jsonl";
    // Advanced by the front end during a run and not set back, so a second run in the same test
    // starts later.
    system_clock::time_point now = sys_days{2026y / 12 / 16} + 5h + 15min + 43s + 120ms;
    // A binary firmware that is its version text alone, ended by its zero byte.
    std::string firmware = [this] {
        // The length is given because a plain literal would end at the zero byte: ten characters
        // of text and the zero make 11 bytes, the size the records are checked for.
        test::WriteFileText(dir / "fw.bin", std::string("A51-V 1.23\0", 11));
        return (dir / "fw.bin").string();
    }();
    // Digest of the 11 bytes above; it has to change with them.
    const std::string firmwareSha256 =
        "b73d8ae20b1ba1e54ea82b8212dc474ecc1d838311c16f0a81929cf24901a015";
    // Port, firmware file, low, high and extended fuse, then the timing value. An empty text
    // leaves that setting alone.
    RunParameters parameters{"SIM", firmware, "0xE2", "", "", "50"};
    RunOrigin origin{"ostra-cli", 1, "Amplifier main board", "A51-V"};
    std::vector<std::string> log;
    RunReport result_;
    std::string recordAtEnd;
};

TEST_F(RunRecordTest, a_good_run_is_on_disk_with_every_field_before_it_reports_its_end) {
    const nlohmann::json record = RunOnce();
    ASSERT_EQ(result_.Outcome, RunOutcome::kSucceeded);
    ASSERT_FALSE(record.is_null()) << "no record when the run reported its end";
    EXPECT_EQ(record["start"], "2026-12-16T05:15:43.120Z");
    // The clock moves once, by 1234 ms, when the chip is named, so the duration is exact and does
    // not depend on the machine.
    EXPECT_EQ(record["duration_ms"], 1234);
    EXPECT_EQ(record["program"], "ostra-cli");
    EXPECT_EQ(record["port"], "SIM");
    EXPECT_EQ(record["chip"], "ATmega644P");
    EXPECT_EQ(record["item"], 1);
    EXPECT_EQ(record["item_name"], "Amplifier main board");
    EXPECT_EQ(record["firmware"], firmware);
    EXPECT_EQ(record["firmware_size"], 11);
    EXPECT_EQ(record["firmware_sha256"], firmwareSha256);
    // Found with the item's pattern in the image that was programmed.
    EXPECT_EQ(record["version_text"], "A51-V 1.23");
    EXPECT_EQ(record["fuse_lo"], "0xE2");
    EXPECT_EQ(record["fuse_hi"], "");
    EXPECT_EQ(record["speed"], "50");
    EXPECT_EQ(record["outcome"], "ok");
    EXPECT_TRUE(record["code"].is_null());
    EXPECT_EQ(record["message"], "");
    const std::string backup = record["eeprom_backup"];
    // Named by chip, local time to the millisecond (the chip was named 1.234 s in) and port.
    EXPECT_THAT(backup, HasSubstr("ATmega644P-20261216-051544.354-SIM.eep.hex"));
    // The recorded path has to lead to a real file, not just look like a backup's name.
    EXPECT_TRUE(std::filesystem::exists(backup));
    EXPECT_EQ(record["erased"], true);
    EXPECT_EQ(record["eeprom_from_backup"], false);
    EXPECT_EQ(record["eeprom_replaced"], "");
    EXPECT_EQ(record["kind"], "program");
    EXPECT_EQ(log.back(), "done without any problem.") << "the run's log is as without a record";
}

TEST_F(RunRecordTest, a_link_error_is_recorded_with_its_code_and_text_and_no_backup) {
    // The programmer answers, but the chip never enters programming mode. It is never named
    // either, so the clock stands still and the duration is 0.
    ports.Target().SetNeverSync(true);
    const nlohmann::json record = RunOnce();
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["outcome"], "link_error");
    EXPECT_EQ(record["code"], 9);
    EXPECT_EQ(record["message"], "Unable to enter programming mode.");
    EXPECT_EQ(record["chip"], "");
    EXPECT_EQ(record["duration_ms"], 0);
    EXPECT_EQ(record["eeprom_backup"], "");
    EXPECT_EQ(record["erased"], false);
}

TEST_F(RunRecordTest, another_failure_is_recorded_with_its_message_and_no_code) {
    // Refused while the settings are checked. Such a run still leaves a record, with a message but
    // a null code, because codes belong to programmer errors.
    parameters.FuseLo = "E2";  // no number
    const nlohmann::json record = RunOnce();
    ASSERT_EQ(result_.Outcome, RunOutcome::kOtherFailure);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["outcome"], "failure");
    EXPECT_TRUE(record["code"].is_null());
    EXPECT_EQ(record["message"], result_.Message);
    EXPECT_NE(result_.Message, "");
}

TEST_F(RunRecordTest, a_missing_firmware_file_is_recorded_without_size_or_digest) {
    // Nothing was read, so the size is null and not 0, which would claim an empty file.
    parameters.FlashFile = (dir / "nothing.hex").string();
    const nlohmann::json record = RunOnce();
    ASSERT_FALSE(record.is_null());
    EXPECT_NE(record["outcome"], "ok");
    EXPECT_TRUE(record["firmware_size"].is_null());
    EXPECT_EQ(record["firmware_sha256"], "");
}

TEST_F(RunRecordTest, a_checked_firmware_is_recorded_as_the_bytes_that_were_checked) {
    parameters.FirmwareSha256 = firmwareSha256;
    // With a digest set, the file is read before the port is opened. The hook replaces it with
    // four bytes just as the port opens, so a record made from a second reading would show size 4
    // instead of 11.
    const nlohmann::json record = RunOnce([this](const std::string& line) {
        if (line == "opening serial port SIM") {
            test::WriteFileText(firmware, "abcd");  // too late to be read again
        }
    });
    ASSERT_EQ(result_.Outcome, RunOutcome::kSucceeded) << result_.Message;
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["firmware_size"], 11);
    EXPECT_EQ(record["firmware_sha256"], parameters.FirmwareSha256);
}

TEST_F(RunRecordTest, a_record_that_cannot_be_written_is_reported_but_the_run_stays_good) {
    test::WriteFileText(dir / "blocker", "a file where the folder should be");
    // Must be set before RunOnce, which builds the journal from it. A regular file stands where a
    // folder is needed, so the log cannot be created.
    recordFile = dir / "blocker" / "ostra" / "runs.jsonl";
    const nlohmann::json record = RunOnce();
    EXPECT_TRUE(record.is_null());
    EXPECT_EQ(result_.Outcome, RunOutcome::kSucceeded);
    ASSERT_GE(log.size(), 2u);
    // The complaint follows the closing line, since the programming itself did succeed and its
    // outcome must not change.
    EXPECT_EQ(log[log.size() - 2], "done without any problem.");
    EXPECT_THAT(log.back(), StartsWith("run record not written: "));
    EXPECT_THAT(log.back(), HasSubstr("blocker"));
}

TEST_F(RunRecordTest, runs_append_one_line_each_and_read_back_as_written) {
    RunOnce();
    // The same simulated chip serves both runs, so only the second fails, and the two lines differ
    // in outcome.
    ports.Target().SetNeverSync(true);
    RunOnce();
    std::vector<std::optional<RunRecord>> records;
    const std::string text = test::ReadFileText(recordFile);
    std::size_t start = 0;
    // Takes the text between line breaks. Anything after the last break would be left out, but the
    // journal ends each record with one.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        records.push_back(ParseRunRecord(text.substr(start, end - start)));
    }
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0] && records[1]);
    EXPECT_EQ(records[0]->Outcome, "ok");
    EXPECT_EQ(records[0]->Item, 1);
    EXPECT_EQ(records[0]->FirmwareSize, 11u);
    EXPECT_EQ(records[1]->Outcome, "link_error");
    EXPECT_EQ(records[1]->Code, 9);
    // Formatting the parsed record must give back the written line byte for byte. The cut starts
    // after the first line break and drops the last one: for "ab\ncd\n" it starts at 3 and takes 6
    // - 2 - 2 = 2 characters.
    EXPECT_EQ(FormatRunRecord(*records[1]),
              text.substr(text.find('\n') + 1, text.size() - text.find('\n') - 2));
}

TEST(RunRecordLine, an_older_record_was_erased_exactly_when_it_names_a_backup) {
    // Lacks the fields for erased, kind and restored EEPROM, which the parser then has to fill in.
    // It ends in a comma, and each case below adds its last field and the closing brace.
    const std::string older =
        R"({"start":"2026-01-02T03:04:05.006Z","duration_ms":1,"outcome":"link_error",)";
    const std::optional<RunRecord> with = ParseRunRecord(older + R"("eeprom_backup":"/b.hex"})");
    const std::optional<RunRecord> without = ParseRunRecord(older + R"("eeprom_backup":""})");
    ASSERT_TRUE(with && without);
    EXPECT_TRUE(with->Erased);
    EXPECT_FALSE(without->Erased);
    EXPECT_EQ(with->Kind, "program");
    EXPECT_FALSE(with->EepromFromBackup);
}

TEST(RunRecordLine, a_torn_or_foreign_line_is_no_record) {
    // The array and the object with a numeric start are valid JSON, so being parseable is not
    // enough: a record must be an object whose start is a text.
    for (const char* line : {"", "{\"start\":\"2026-", "[1,2]", "{\"start\":1}", "plain text"}) {
        EXPECT_FALSE(ParseRunRecord(line)) << line;
    }
}

TEST(RunRecordLine, a_number_beyond_its_field_stays_out_of_range_instead_of_wrapping_round) {
    const std::string start = "{\"start\":\"2026-12-16T05:15:43.120Z\",\"outcome\":\"ok\",";
    // Numbers outside a field's range are held at its nearest limit. 18446744073709551615 would
    // become -1 if it wrapped, and 1099511627790, which is 2^40 + 14, would become code 14. A
    // negative size gives 0, while a negative duration fits its field and is kept.
    const struct {
        const char* Fields;
        int64_t Duration;
        std::optional<int> Item;
        std::optional<int32_t> Code;
        std::optional<uint64_t> Size;
    } cases[] = {
        {"\"duration_ms\":-4900", -4900, std::nullopt, std::nullopt, std::nullopt},
        {"\"duration_ms\":1e30", INT64_MAX, std::nullopt, std::nullopt, std::nullopt},
        {"\"duration_ms\":18446744073709551615", INT64_MAX, std::nullopt, std::nullopt,
         std::nullopt},
        // 2^32 + 5 would be item 5 if it wrapped round.
        {"\"duration_ms\":1,\"item\":4294967301", 1, INT_MAX, std::nullopt, std::nullopt},
        {"\"duration_ms\":1,\"item\":-4294967301", 1, INT_MIN, std::nullopt, std::nullopt},
        {"\"duration_ms\":1,\"code\":1099511627790", 1, std::nullopt, INT32_MAX, std::nullopt},
        {"\"duration_ms\":1,\"firmware_size\":-3", 1, std::nullopt, std::nullopt, 0u},
    };
    for (const auto& c : cases) {
        const std::optional<RunRecord> record = ParseRunRecord(start + c.Fields + "}");
        ASSERT_TRUE(record) << c.Fields;
        EXPECT_EQ(record->DurationMs, c.Duration) << c.Fields;
        EXPECT_EQ(record->Item, c.Item) << c.Fields;
        EXPECT_EQ(record->Code, c.Code) << c.Fields;
        EXPECT_EQ(record->FirmwareSize, c.Size) << c.Fields;
    }
    // A wrong type is treated differently from a number out of range: it makes the whole line no
    // record.
    EXPECT_FALSE(ParseRunRecord(start + "\"duration_ms\":\"12\"}")) << "a text is no number";
    EXPECT_FALSE(ParseRunRecord(start + "\"duration_ms\":1,\"item\":\"7\"}"));
}

TEST(RunRecordLine, text_that_is_not_utf8_still_makes_a_valid_line) {
    RunRecord record;
    // The byte 0xFF cannot occur in UTF-8. Formatting replaces it with U+FFFD, whose three bytes
    // EF BF BD come back, so the line stays valid JSON at the price of the original byte.
    record.Port = "tty\xff";
    const std::optional<RunRecord> back = ParseRunRecord(FormatRunRecord(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Port, "tty\xEF\xBF\xBD");
}

}  // namespace
}  // namespace ostra
