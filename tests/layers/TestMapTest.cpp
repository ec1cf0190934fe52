/*
 * Holds tests/README.md and the project tree to each other in both directions. The two plain tests
 * run the finders on the real project at OSTRA_PROJECT_DIR, while the parameterized suite runs the
 * same finders on small trees built in a temporary folder, so the rules are pinned down apart from
 * what the project happens to contain. In both, PathsNamedIn first turns the text into a set of
 * paths, and that set is what FindSourcesWithoutTests and FindMissingPaths compare with the files
 * on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "layers/TestMap.h"
#include "support/TestSupport.h"

namespace ostra::layers {
namespace {

namespace fs = std::filesystem;

const fs::path kProject = OSTRA_PROJECT_DIR;

std::set<std::string> ProjectMap() {
    return PathsNamedIn(test::ReadFileText(kProject / "tests" / "README.md"));
}

TEST(TestMap, every_source_file_has_a_test_named_after_it_or_a_line_in_the_map) {
    for (const std::string& file : FindSourcesWithoutTests(kProject, ProjectMap())) {
        // ADD_FAILURE does not end the test, so one run lists all the files that need attention.
        ADD_FAILURE() << file
                      << ": no test is named after it; name its tests in tests/README.md, or "
                         "say there why it needs none";
    }
}

TEST(TestMap, every_path_the_map_names_is_in_the_project) {
    // A map that names no path passes here with nothing to look up; the test above is the one that
    // then reports the sources left uncovered.
    for (const std::string& path : FindMissingPaths(kProject, ProjectMap())) {
        ADD_FAILURE() << "tests/README.md names " << path << ", which is not there";
    }
}

// One small project, the text of its map and the exact answers of both finders. An empty Unmapped
// or Missing is an expectation too: that finder must return nothing.
struct MapCase {
    const char* Name;
    std::vector<std::string> Files;  // relative to the project
    const char* Map;
    // Compared as a whole vector, so a row must list its paths in the sorted order the finder
    // returns.
    std::vector<std::string> Unmapped;
    std::vector<std::string> Missing;
};

// Names the case in a failure's message.
void PrintTo(const MapCase& c, std::ostream* out) {
    *out << c.Name;
}

class TestMapRuleTest : public testing::TestWithParam<MapCase> {};

TEST_P(TestMapRuleTest, sources_without_tests_and_paths_that_are_gone_are_named) {
    const MapCase& c = GetParam();
    test::TempDir project;
    // Made even when a row has no files, as in the last one, so that the finders always get a
    // project with a src folder.
    fs::create_directories(project / "src");
    for (const std::string& file : c.Files) {
        // The folder must exist before the file is written. An existing folder is no error, which
        // rows with two files in one folder, such as Station.cpp and Station.h, rely on.
        fs::create_directories((project / file).parent_path());
        test::WriteFileText(project / file, "\n");
    }
    const std::set<std::string> named = PathsNamedIn(c.Map);

    // Both checks are EXPECT, so a wrong first answer does not hide the second.
    EXPECT_EQ(FindSourcesWithoutTests(project.path(), named), c.Unmapped);
    EXPECT_EQ(FindMissingPaths(project.path(), named), c.Missing);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TestMapRuleTest,
    testing::Values(MapCase{"a_test_named_after_the_file_in_any_folder_finds_it",
                            {"src/cli/Station.cpp", "tests/other/StationTest.cpp"},
                            "",
                            {},
                            {}},
                    MapCase{"a_file_without_a_test_or_a_map_line_is_named",
                            {"src/cli/Station.cpp", "src/cli/Station.h", "tests/cli/BoardTest.cpp"},
                            "",
                            {"src/cli/Station.cpp"},
                            {}},
                    MapCase{"a_test_whose_name_only_begins_with_the_files_does_not_count",
                            {"src/cli/Station.cpp", "tests/cli/StationCommandTest.cpp"},
                            "",
                            {"src/cli/Station.cpp"},
                            {}},
                    MapCase{"a_platform_side_is_found_by_its_name",
                            {"src/platform/posix/Port.cpp", "src/platform/windows/Port.cpp",
                             "tests/platform/PortTest.cpp"},
                            "",
                            {},
                            {}},
                    MapCase{"a_file_the_build_makes_is_a_source_too",
                            {"src/platform/Version.cpp.in"},
                            "",
                            {"src/platform/Version.cpp.in"},
                            {}},
                    MapCase{"the_map_names_a_file_by_its_path",
                            {"src/cli/Station.cpp", "tests/cli/run.sh"},
                            "| `src/cli/Station.cpp` | `tests/cli/run.sh` |\n",
                            {},
                            {}},
                    MapCase{"a_file_of_the_same_name_in_another_folder_is_not_mapped",
                            {"src/a/main.cpp", "src/b/main.cpp"},
                            "`src/a/main.cpp` needs no test.",
                            {"src/b/main.cpp"},
                            {}},
                    MapCase{"a_path_at_the_end_of_a_sentence_is_read_without_its_full_stop",
                            {"src/a/main.cpp"},
                            "It is started by src/a/main.cpp.",
                            {},
                            {}},
                    MapCase{"map_lines_for_files_that_are_gone_are_named",
                            {"src/a/Kept.cpp"},
                            "`src/a/Kept.cpp`, `src/a/Gone.cpp` in `tests/a/GoneTest.cpp`",
                            {},
                            {"src/a/Gone.cpp", "tests/a/GoneTest.cpp"}},
                    MapCase{"wildcards_placeholders_and_look_alikes_name_no_path",
                            {},
                            "`tests/cli/Pty*Test.cpp`, `tests/<folder>/`, `tests/…/FooTest.cpp`, "
                            "`mysrc/a.cpp`, `ostra-tests-src/x`",
                            {},
                            {}}));

}  // namespace
}  // namespace ostra::layers
