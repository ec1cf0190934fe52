// Saving a file never replaces what stands at the path with something of another kind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/DurableFile.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::ReadFileText;
using test::TempDir;
using test::WriteFileText;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(DurableFileTest, a_new_file_gets_the_content_and_no_temporary_is_left) {
    TempDir dir;
    WriteFileDurably(dir / "out.hex", "new content");
    EXPECT_EQ(ReadFileText(dir / "out.hex"), "new content");
    // Counting the folder's entries finds a leftover under whatever name it was given: one entry
    // can only be out.hex itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(DurableFileTest, an_existing_file_is_replaced_and_keeps_its_permissions) {
    TempDir dir;
    // The old text is longer than the new one, so overwriting in place without truncating would
    // leave a visible tail.
    WriteFileText(dir / "out.bin", "old content that is longer");
    fs::permissions(dir / "out.bin", fs::perms(0640));
    WriteFileDurably(dir / "out.bin", "new");
    EXPECT_EQ(ReadFileText(dir / "out.bin"), "new");
    EXPECT_EQ(fs::status(dir / "out.bin").permissions(), fs::perms(0640));
}

TEST(DurableFileTest, a_symbolic_link_stays_and_its_target_gets_the_content) {
    TempDir dir;
    fs::create_directory(dir / "real");
    WriteFileText(dir / "real" / "eeprom.hex", "old");
    // A relative target is resolved from the folder that holds the link, so this leads to
    // dir/real/eeprom.hex whatever the working directory is.
    fs::create_symlink("real/eeprom.hex", dir / "link.hex");
    fs::create_symlink(dir / "link.hex", dir / "link-to-link.hex");
    // The target does not exist yet: the write has to create real/later.hex and may not put a
    // regular file where the link stands.
    fs::create_symlink("real/later.hex", dir / "dangling.hex");

    WriteFileDurably(dir / "link-to-link.hex", "through two links");
    WriteFileDurably(dir / "dangling.hex", "made where the link points");

    // is_symlink looks at the entry itself without following it, so a link replaced by a regular
    // file would fail here even though its content read back correctly.
    EXPECT_TRUE(fs::is_symlink(dir / "link.hex"));
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.hex"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.hex"));
    EXPECT_EQ(ReadFileText(dir / "real" / "eeprom.hex"), "through two links");
    EXPECT_EQ(ReadFileText(dir / "real" / "later.hex"), "made where the link points");
}

TEST(DurableFileTest, a_device_is_written_into_and_never_replaced) {
    WriteFileDurably("/dev/null", "discarded");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    try {
        // On Linux /dev/full fails each write with ENOSPC, which gives the full-disk error without
        // filling a disk.
        WriteFileDurably("/dev/full", "no room");
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("/dev/full"));
        EXPECT_THAT(error.what(), HasSubstr("No space left on device"));
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(DurableFileTest, a_fifo_is_written_into_and_one_without_a_reader_fails_at_once) {
    TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open for writing would wait here for a reader that never comes, and the
    // test would hang instead of failing.
    EXPECT_THROW(WriteFileDurably(fifo, "nobody listens"), std::runtime_error);

    std::string received;
    std::thread reader([&] {
        // This open blocks until a writer opens the FIFO, so the thread and the retry loop below
        // can start in either order.
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[64];
        // read returns 0 once the last writer has closed its end, so the loop ends after the one
        // successful write.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
    });
    // The reader may not have opened its end yet; the write fails at once until it has.
    for (bool written = false; !written;) {
        try {
            WriteFileDurably(fifo, "through the pipe");
            written = true;
        } catch (const std::runtime_error&) {
            std::this_thread::yield();
        }
    }
    // The thread appends to received without a lock; only after the join may the text be read
    // here. The exact comparison also shows that failed attempts left no bytes in the pipe.
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(DurableFileTest, a_folder_is_refused) {
    TempDir dir;
    // The folder must also still be a folder afterwards, not just have caused an error.
    EXPECT_THROW(WriteFileDurably(dir.path(), "x"), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(DurableFileTest, a_new_file_is_created_whole_and_nothing_at_its_name_is_ever_replaced) {
    TempDir dir;
    EXPECT_TRUE(CreateNewFileDurably(dir / "a.hex", "first", fs::perms(0600)));
    EXPECT_EQ(ReadFileText(dir / "a.hex"), "first");
    // The mask 0077 keeps only the bits of group and others, so the check is that nobody but the
    // owner has access.
    EXPECT_EQ(fs::status(dir / "a.hex").permissions() & fs::perms(0077), fs::perms::none);

    // A file, a folder, a link that points nowhere: the name is taken, the write refused.
    EXPECT_FALSE(CreateNewFileDurably(dir / "a.hex", "second"));
    EXPECT_EQ(ReadFileText(dir / "a.hex"), "first");
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(CreateNewFileDurably(dir / "folder", "second"));
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_FALSE(CreateNewFileDurably(dir / "dangling", "second"));
    // exists follows links: had the write gone through the dangling link, a file would now stand
    // at nowhere.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // The three entries are a.hex, folder and dangling; a refused write that left its temporary
    // behind would make a fourth.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "a temporary file was left behind";
}

TEST(DurableFileTest, a_new_file_in_a_folder_that_is_not_there_fails_with_its_path) {
    TempDir dir;
    try {
        CreateNewFileDurably(dir / "none" / "a.hex", "x");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The message must carry the full path the caller asked for, so that a missing parent
        // folder can be found from it.
        EXPECT_THAT(error.what(), HasSubstr((dir / "none" / "a.hex").string()));
    }
}

}  // namespace
}  // namespace ostra
