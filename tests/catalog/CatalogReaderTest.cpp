/*
 * Checks that a CatalogReader answers from the catalog as it is on disk at the moment of each
 * call. Most tests read once, change the file behind the same reader, and read again, so a stale
 * answer would show. A path with nothing readable behind it gives empty values and no presence
 * instead of an error.
 */
#include "catalog/CatalogReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/TestSupport.h"

namespace ostra::catalog {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileText;

// Creates the folder but no catalog, so a test that needs a file calls Write first. Path is the
// one name that the reader, the edits and the deletions share.
class CatalogFile : public testing::Test {
  protected:
    std::string Path() const { return (dir_ / "ostra.INI").string(); }
    void Write(const std::string& text) const { WriteFileText(Path(), text); }

    TempDir dir_;
};

TEST_F(CatalogFile, a_missing_file_reads_empty) {
    const CatalogReader catalog(Path());
    EXPECT_EQ(catalog.Read("ITEM_1", "NAME"), "");
    EXPECT_FALSE(catalog.Present("ITEM_1", "NAME"));
}

TEST_F(CatalogFile, a_folder_in_the_catalogs_place_reads_empty) {
    fs::create_directory(Path());
    const CatalogReader catalog(Path());
    EXPECT_FALSE(catalog.Present("ITEM_1", "NAME"));
}

TEST_F(CatalogFile, an_edit_between_two_reads_is_seen_by_the_second) {
    Write("[ITEM_1]\r\nNAME=Amplifier\r\n");
    const CatalogReader catalog(Path());
    // The first read matters: whatever a reader may keep from it is filled before the edit below.
    ASSERT_EQ(catalog.Read("ITEM_1", "NAME"), "Amplifier");

    Write("[ITEM_1]\r\nNAME=Amplifier main board\r\nGROUP=Amplifiers\r\n");
    EXPECT_EQ(catalog.Read("ITEM_1", "NAME"), "Amplifier main board");
    EXPECT_TRUE(catalog.Present("ITEM_1", "GROUP"));
}

TEST_F(CatalogFile, an_edit_that_keeps_size_and_modification_time_is_seen) {
    // An old time stamp, put back after the edit: only the change itself tells.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    Write("[ITEM_1]\r\nNAME=aaaa\r\n");
    fs::last_write_time(Path(), old);
    const CatalogReader catalog(Path());
    ASSERT_EQ(catalog.Read("ITEM_1", "NAME"), "aaaa");

    // Same length as the first text, 21 bytes, and the time stamp is put back next. A reader that
    // compared just size and modification time would still answer "aaaa".
    Write("[ITEM_1]\r\nNAME=bbbb\r\n");
    fs::last_write_time(Path(), old);
    EXPECT_EQ(catalog.Read("ITEM_1", "NAME"), "bbbb");
}

TEST_F(CatalogFile, a_file_replaced_by_another_is_seen) {
    Write("[ITEM_1]\r\nNAME=old\r\n");
    const CatalogReader catalog(Path());
    ASSERT_EQ(catalog.Read("ITEM_1", "NAME"), "old");

    // Written beside the catalog so that the rename stays on one file system. The rename puts
    // another file under the old name, where Write changes the text of the existing one.
    const fs::path replacement = dir_ / "new.INI";
    WriteFileText(replacement, "[ITEM_1]\r\nNAME=new\r\n");
    fs::rename(replacement, Path());
    EXPECT_EQ(catalog.Read("ITEM_1", "NAME"), "new");
}

TEST_F(CatalogFile, a_deleted_catalog_reads_empty) {
    Write("[ITEM_1]\r\nNAME=Amplifier\r\n");
    const CatalogReader catalog(Path());
    ASSERT_TRUE(catalog.Present("ITEM_1", "NAME"));

    fs::remove(Path());
    EXPECT_FALSE(catalog.Present("ITEM_1", "NAME"));
    EXPECT_EQ(catalog.Read("ITEM_1", "NAME"), "");
}

}  // namespace
}  // namespace ostra::catalog
