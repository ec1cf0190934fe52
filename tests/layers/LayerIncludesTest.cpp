/*
 * Holds the project's sources to the layer table in layers.txt, and checks the rules themselves on
 * temporary trees with one source file each. Those trees are judged by the project's own table
 * too, so a changed row in layers.txt can change what the cases below expect. A separate test
 * keeps simavr within the emulator layer, which FindWrongIncludes has no rule for.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "layers/IncludeRules.h"
#include "support/TestSupport.h"

namespace ostra::layers {
namespace {

// Read anew at each call; a row that names a layer too early throws here and fails the test that
// asked.
LayerTable ProjectTable() {
    return ParseLayerTable(
        test::ReadFileText(std::filesystem::path(OSTRA_SOURCE_DIR) / "layers.txt"));
}

TEST(LayerIncludes, every_include_of_the_sources_follows_the_layer_table) {
    const std::vector<WrongInclude> wrong = FindWrongIncludes(OSTRA_SOURCE_DIR, ProjectTable());
    for (const WrongInclude& include : wrong) {
        // Failures are added one by one, so a single run lists all wrong includes. For an unknown
        // folder the line is 0 and the include is empty.
        ADD_FAILURE() << include.File << ":" << include.Line << ": #include \"" << include.Included
                      << "\": " << include.Reason;
    }
}

TEST(LayerIncludes, a_layer_can_only_use_layers_listed_above_it) {
    // Both tables name a layer one row too early: programmer uses platform before its row, and
    // catalog uses sim before its row, although its use of platform is in order.
    EXPECT_THROW(ParseLayerTable("programmer platform\nplatform\n"), std::runtime_error);
    EXPECT_THROW(ParseLayerTable("platform\ncatalog platform sim\nsim platform\n"),
                 std::runtime_error);
}

// simavr is GPL-3.0-or-later: only ostra-sim may link it, through the emulator layer alone.
TEST(LayerIncludes, only_ostra_sims_layer_uses_the_emulator_and_only_the_emulator_sees_simavr) {
    for (const auto& [layer, uses] : ProjectTable()) {
        // Looks at what each row names directly, so the emulator may stand in the row of simtool
        // and in no other.
        EXPECT_TRUE(layer == "simtool" || uses.count("emulator") == 0)
            << layer << " uses the emulator, which links simavr";
    }
    const std::filesystem::path root(OSTRA_SOURCE_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        // The "/" belongs to the prefix, so a folder whose name merely begins with "emulator"
        // would still be checked. Files are not chosen by suffix: a mention of "simavr/" in any
        // other kind of file fails as well.
        if (!entry.is_regular_file() || relative.rfind("emulator/", 0) == 0) {
            continue;
        }
        for (const std::string& line : test::OutputLines(test::ReadFileText(entry.path()))) {
            // Searching backwards from position 0 can match only at the start of the line, which
            // makes this a test for a prefix.
            const bool simavrHeader = line.rfind("#include <sim_", 0) == 0 ||
                                      line.rfind("#include <avr_", 0) == 0 ||
                                      line.find("simavr/") != std::string::npos;
            EXPECT_FALSE(simavrHeader) << relative << ": " << line;
        }
    }
}

// One row of the suite below: a file that is created, the include written into it, and the exact
// reason expected.
struct IncludeCase {
    const char* File;
    const char* Included;
    const char* Reason;  // empty: allowed
};

// Names the case in a failure's message.
void PrintTo(const IncludeCase& c, std::ostream* out) {
    *out << c.File << " includes " << c.Included;
}

class IncludeRuleTest : public testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeRuleTest, a_wrong_way_include_is_refused_with_its_reason) {
    const IncludeCase& c = GetParam();
    test::TempDir source;
    // The folders of the file's path must exist before it can be written, and the first of them is
    // the layer being tested.
    std::filesystem::create_directories((source / c.File).parent_path());
    // <…> names a system header, anything else one of ours.
    const std::string included = std::string(c.Included).starts_with("<")
                                     ? std::string(c.Included)
                                     : "\"" + std::string(c.Included) + "\"";
    test::WriteFileText(source / c.File,
                        "// one include\n#include " + included + "\n#include <vector>\n");

    const std::vector<WrongInclude> wrong = FindWrongIncludes(source.path(), ProjectTable());

    if (std::string(c.Reason).empty()) {
        // The message is built only when the check fails, and then the list has a first element.
        EXPECT_TRUE(wrong.empty()) << wrong.front().Reason;
        return;
    }
    // Stops the test here on a wrong count, so the lines below do not index an empty list.
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].File, c.File);
    EXPECT_EQ(wrong[0].Line, 2);
    // Findings carry the path without its brackets: "<QString>" has 9 characters, and substr(1, 7)
    // leaves "QString".
    EXPECT_EQ(wrong[0].Included,
              std::string(c.Included).starts_with("<")
                  ? std::string(c.Included).substr(1, std::strlen(c.Included) - 2)
                  : std::string(c.Included));
    EXPECT_EQ(wrong[0].Reason, c.Reason);
}

// An empty reason marks an include that must pass. "MainForm.moc" has no folder and so counts as
// the file's own layer; <Windows.h> with a capital tests the lower-casing. The two system folder
// cases get past the table first: programming may use platform, and platform may use itself, so
// only the later check can give the reasons expected here.
INSTANTIATE_TEST_SUITE_P(
    Rules, IncludeRuleTest,
    testing::Values(
        IncludeCase{"programmer/RavaRava.cpp", "platform/SerialPort.h", ""},
        IncludeCase{"programming/Run.cpp", "catalog/ItemInfo.h", ""},
        IncludeCase{"ui/MainForm.cpp", "forms/MainWindow.h", ""},
        IncludeCase{"ui/MainForm.cpp", "MainForm.moc", ""},
        IncludeCase{"platform/DevicePorts.cpp", "platform/posix/SerialPort.h", ""},
        IncludeCase{"platform/SerialPort.h", "programmer/ProgError.h",
                    "platform may not use programmer"},
        IncludeCase{"catalog/ItemInfo.cpp", "sim/AvrTarget.h", "catalog may not use sim"},
        IncludeCase{"sim/AvrTarget.cpp", "catalog/ItemInfo.h", "sim may not use catalog"},
        IncludeCase{"programming/Run.cpp", "cli/Commands.h", "programming may not use cli"},
        IncludeCase{"forms/MainWindow.cpp", "ui/MainForm.h", "forms may not use ui"},
        IncludeCase{"cli/Program.cpp", "forms/MainWindow.h", "cli may not use forms"},
        IncludeCase{"ui/qt/MainWindow.cpp", "<QWidget>", ""},
        IncludeCase{"ui/qt/MainWindow.cpp", "forms/MainForm.h", ""},
        IncludeCase{"platform/windows/Console.cpp", "<windows.h>", ""},
        IncludeCase{"forms/MainForm.cpp", "<QString>", "forms includes no toolkit header"},
        IncludeCase{"forms/MainForm.cpp", "<Windows.h>", "forms includes no toolkit header"},
        IncludeCase{"forms/MainForm.cpp", "<commctrl.h>", "forms includes no toolkit header"},
        IncludeCase{"programming/Run.cpp", "<QFile>", "only ui includes Qt"},
        IncludeCase{"cli/Program.cpp", "widgets/Box.h", "widgets is no layer"},
        IncludeCase{"programming/Ports.cpp", "platform/posix/SerialPort.h",
                    "only the platform layer includes platform/posix/"},
        IncludeCase{"platform/posix/Ports.cpp", "platform/windows/SerialPort.h",
                    "platform/posix/ may not include platform/windows/"}));

TEST(LayerIncludes, a_source_folder_that_is_no_layer_is_refused) {
    test::TempDir source;
    std::filesystem::create_directories(source / "widgets");
    test::WriteFileText(source / "widgets" / "Box.cpp", "#include \"platform/SerialPort.h\"\n");

    const std::vector<WrongInclude> wrong = FindWrongIncludes(source.path(), ProjectTable());

    // The file inside also has an include, but files of an unknown folder are not read, so the
    // folder is the single finding.
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].File, "widgets/");
    EXPECT_EQ(wrong[0].Reason, "the folder is no layer of the table");
}

}  // namespace
}  // namespace ostra::layers
