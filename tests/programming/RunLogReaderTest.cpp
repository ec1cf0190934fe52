// The run log read from its end: newest first, whatever else the file holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "programming/RunLogReader.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::TempDir;
using test::WriteFileText;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Gives one log line without its line break, which callers add themselves. The padding lengthens
// the item name and so the whole line, which lets a test choose line lengths without changing the
// port that identifies the record.
std::string RecordLine(const std::string& port, std::size_t padding = 0) {
    RunRecord record;
    record.Start = "2026-12-16T05:15:43.120Z";
    record.Port = port;
    record.ItemName = std::string(padding, 'n');
    record.Outcome = "ok";
    return FormatRunRecord(record);
}

// Ports and Lines run in step: the same index in both is the same record.
struct ReadBack {
    std::vector<std::string> Ports;
    std::vector<std::string> Lines;
    std::size_t Skipped = 0;
};

// Drains the reader until Next gives no record, and takes the skip count only after that, when it
// covers the whole file.
ReadBack ReadAll(const std::filesystem::path& file) {
    ReadBack back;
    RunLogReader reader(file);
    while (std::optional<StoredRunRecord> stored = reader.Next()) {
        back.Ports.push_back(stored->Record.Port);
        back.Lines.push_back(stored->Line);
    }
    back.Skipped = reader.Skipped();
    return back;
}

TEST(RunLogReaderTest, records_come_newest_first_across_the_blocks_it_reads) {
    // Lines of varying length, some hundreds of kilobytes in all, so that lines cross the
    // boundaries of the blocks read, wherever those lie.
    TempDir dir;
    std::string text;
    std::vector<std::string> newestFirst;
    for (int i = 0; i < 400; ++i) {
        // The padding runs through 0 to 1499 and starts over: 1480 for i = 40, 17 for i = 41,
        // since 1517 % 1500 is 17.
        text += RecordLine("p" + std::to_string(i), static_cast<std::size_t>(i * 37 % 1500)) + "\n";
        newestFirst.insert(newestFirst.begin(), "p" + std::to_string(i));
    }
    WriteFileText(dir / "runs.jsonl", text);

    const ReadBack back = ReadAll(dir / "runs.jsonl");
    EXPECT_THAT(back.Ports, ElementsAreArray(newestFirst));
    EXPECT_EQ(back.Skipped, 0u);
    // The newest line has 14763 % 1500 = 1263 bytes of padding and comes back without its line
    // break.
    EXPECT_EQ(back.Lines.front(), RecordLine("p399", 399 * 37 % 1500));
}

TEST(RunLogReaderTest, lines_that_are_no_record_are_counted_and_a_record_glued_to_one_is_kept) {
    TempDir dir;
    // The last text has no line break, as a write cut short would leave it. The glued line holds
    // the start of one record followed directly by a whole one.
    WriteFileText(dir / "runs.jsonl", RecordLine("first") + "\n\n" + "other text\n" +
                                          "{\"start\":\"2026-1" + RecordLine("glued") + "\n" +
                                          RecordLine("last") + "\n" + "{\"start\":\"2026-12");
    const ReadBack back = ReadAll(dir / "runs.jsonl");
    EXPECT_THAT(back.Ports, ElementsAre("last", "glued", "first"));
    EXPECT_EQ(back.Lines[1], RecordLine("glued")) << "the record without the torn part";
    // The torn end, the torn start of the glued line and the other text; not the empty line.
    EXPECT_EQ(back.Skipped, 3u);
}

TEST(RunLogReaderTest, a_line_longer_than_any_record_is_skipped_and_the_others_are_read) {
    TempDir dir;
    // Three times the limit still counts as one skipped line, and the older record before it must
    // still be reached.
    WriteFileText(dir / "runs.jsonl", RecordLine("older") + "\n" +
                                          std::string(RunLogReader::kMaxLineBytes * 3, 'x') + "\n" +
                                          RecordLine("newer") + "\n");
    const ReadBack back = ReadAll(dir / "runs.jsonl");
    EXPECT_THAT(back.Ports, ElementsAre("newer", "older"));
    EXPECT_EQ(back.Skipped, 1u);
}

TEST(RunLogReaderTest, a_reader_that_stops_early_has_the_newest_records) {
    TempDir dir;
    WriteFileText(dir / "runs.jsonl",
                  RecordLine("a") + "\n" + RecordLine("b") + "\n" + RecordLine("c") + "\n");
    RunLogReader reader(dir / "runs.jsonl");
    // Each Next moves one record further back. Record a is left unread, so the reader is dropped
    // before it has reached the start of the file.
    ASSERT_EQ(reader.Next()->Record.Port, "c");
    ASSERT_EQ(reader.Next()->Record.Port, "b");
}

TEST(RunLogReaderTest, a_missing_log_is_empty_and_a_folder_is_refused) {
    TempDir dir;
    EXPECT_TRUE(ReadAll(dir / "runs.jsonl").Ports.empty());
    // The same path is now a folder, and the constructor itself throws, before any Next. A log
    // that does not exist is no error: above it read as one without records.
    std::filesystem::create_directory(dir / "runs.jsonl");
    EXPECT_THROW(RunLogReader(dir / "runs.jsonl"), std::runtime_error);
}

}  // namespace
}  // namespace ostra
