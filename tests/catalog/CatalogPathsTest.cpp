/*
 * Pins how catalog and item file paths are built from strings, and which of them count as
 * existing. Two parameterised suites feed one path each to CatalogPathForExecutable or FolderOf
 * and compare whole strings. The plain tests at the end check the firmware and picture paths built
 * on such a folder, then probe real entries in a temporary folder.
 */
#include "catalog/CatalogPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/TestSupport.h"

namespace ostra::catalog {
namespace {

// Shared by both suites below. Name becomes part of the GoogleTest test name, so it must be unique
// within its suite and hold just letters, digits and underscores.
struct PathCase {
    std::string Name;
    std::string Input;
    std::string Expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PathCase. Without it a parameter is printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.Name;
}

class CatalogBesideExecutable : public testing::TestWithParam<PathCase> {};

TEST_P(CatalogBesideExecutable, takes_the_executables_name_with_ini) {
    EXPECT_EQ(CatalogPathForExecutable(GetParam().Input), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Executables, CatalogBesideExecutable,
    testing::Values(PathCase{"no_extension_gets_one", "/opt/ostra/ostra", "/opt/ostra/ostra.INI"},
                    PathCase{"an_extension_is_replaced", "/opt/ostra/ostra.exe",
                             "/opt/ostra/ostra.INI"},
                    PathCase{"only_the_last_extension_is_replaced", "/opt/ostra/ostra.v2.bin",
                             "/opt/ostra/ostra.v2.INI"},
                    PathCase{"a_dot_in_a_folder_name_is_no_extension", "/opt/ostra.d/ostra",
                             "/opt/ostra.d/ostra.INI"},
                    PathCase{"a_trailing_dot_is_an_empty_extension", "/opt/ostra/ostra.",
                             "/opt/ostra/ostra.INI"},
                    PathCase{"a_name_that_is_all_extension_is_replaced", "/opt/ostra/.ostra",
                             "/opt/ostra/.INI"},
                    PathCase{"a_bare_name", "ostra", "ostra.INI"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.Name; });

class FolderOfPath : public testing::TestWithParam<PathCase> {};

TEST_P(FolderOfPath, has_no_trailing_separator) {
    EXPECT_EQ(FolderOf(GetParam().Input), GetParam().Expected);
}

// For "/ostra.INI" the folder is an empty string, not "/". Callers append "/Firmware/..." to the
// folder, so "" gives "/Firmware/a.hex", where "/" would give a doubled separator.
INSTANTIATE_TEST_SUITE_P(
    Paths, FolderOfPath,
    testing::Values(PathCase{"absolute", "/opt/ostra/ostra.INI", "/opt/ostra"},
                    PathCase{"relative", "shop/ostra.INI", "shop"},
                    PathCase{"bare_name_is_the_working_folder", "ostra.INI", "."},
                    PathCase{"in_the_root", "/ostra.INI", ""}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.Name; });

TEST(ItemFilePaths, the_value_is_appended_as_written_with_backslashes_as_separators) {
    EXPECT_EQ(FirmwarePath("/opt/ostra", "amp_main.hex"), "/opt/ostra/Firmware/amp_main.hex");
    EXPECT_EQ(FirmwarePath("/opt/ostra", "Amp\\v2\\main.hex"),
              "/opt/ostra/Firmware/Amp/v2/main.hex");
    // Neither the blanks nor the ".." are tidied up: the value goes in character for character,
    // apart from backslashes turned into slashes.
    EXPECT_EQ(FirmwarePath("/opt/ostra", " ../x .hex"), "/opt/ostra/Firmware/ ../x .hex");
    EXPECT_EQ(PicturePath("/opt/ostra", "boards\\amp.jpg"), "/opt/ostra/Images/boards/amp.jpg");
    EXPECT_EQ(FirmwarePath("", "a.hex"), "/Firmware/a.hex");
}

TEST(ItemFilePaths, only_a_file_counts_as_existing) {
    const test::TempDir dir;
    test::WriteFileText(dir / "a.hex", ":00000001FF\n");
    // The folder carries a .hex name on purpose, so a check that looked just at the name or at
    // bare existence would fail here.
    std::filesystem::create_directory(dir / "folder.hex");
    EXPECT_TRUE(IsExistingFile((dir / "a.hex").string()));
    EXPECT_FALSE(IsExistingFile((dir / "folder.hex").string()));
    EXPECT_FALSE(IsExistingFile((dir / "missing.hex").string()));
}

}  // namespace
}  // namespace ostra::catalog
