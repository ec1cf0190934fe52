// Appending a run's record: each record starts a line of its own, and only a regular file is
// written to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/AppendFile.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFileText;
using ::testing::HasSubstr;

TEST(AppendFileTest, the_bytes_start_a_line_of_their_own_whatever_the_file_ended_with) {
    const struct {
        const char* Before;
        const char* After;
    } cases[] = {
        {nullptr, "{\"start\":2}\n"},
        {"", "{\"start\":2}\n"},
        {"{\"start\":1}\n", "{\"start\":1}\n{\"start\":2}\n"},
        // A line torn by a full disk or a crash is closed, never glued to the new record.
        {"{\"start\":1}\n{\"sta", "{\"start\":1}\n{\"sta\n{\"start\":2}\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.Before != nullptr) {
            WriteFileText(dir / "runs.jsonl", c.Before);
        }
        AppendDurably(dir / "runs.jsonl", "{\"start\":2}\n");
        EXPECT_EQ(ReadFileText(dir / "runs.jsonl"), c.After) << (c.Before ? c.Before : "none");
    }
}

TEST(AppendFileTest, a_folder_at_the_path_is_refused_and_left_as_it_is) {
    TempDir dir;
    std::filesystem::create_directory(dir / "runs.jsonl");
    try {
        AppendDurably(dir / "runs.jsonl", "{}\n");
        ADD_FAILURE() << "a folder was appended to";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("runs.jsonl"));
        EXPECT_THAT(error.what(), HasSubstr("it is a folder, not a file"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "runs.jsonl"));
}

}  // namespace
}  // namespace ostra
