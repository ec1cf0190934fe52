/*
 * Checks where a catalog is looked for and which one is taken. CatalogPlacesFor turns the path
 * beside the program, the XDG data folder and the home folder into three candidate paths, without
 * needing them to exist. ChooseCatalog then takes a named catalog if there is one, or else the
 * first candidate that is a file, in the order beside the program, user data, installed demo. The
 * choice tests build these places inside a temporary folder.
 */
#include "catalog/CatalogSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/TestSupport.h"

namespace ostra::catalog {
namespace {

namespace fs = std::filesystem;

TEST(CatalogPlaces, the_user_catalog_lies_in_the_xdg_data_folder) {
    EXPECT_EQ(CatalogPlacesFor("/opt/kd/ostra.INI", "/data", "/home/u").UserData,
              "/data/ostra/ostra.INI");
}

// Null, a relative path and an empty string are treated alike: each falls back to .local/share
// under home. The XDG base directory rules likewise ask for relative paths to be ignored.
TEST(CatalogPlaces, without_an_absolute_xdg_data_folder_it_lies_under_home) {
    EXPECT_EQ(CatalogPlacesFor("/opt/kd/ostra.INI", nullptr, "/home/u").UserData,
              "/home/u/.local/share/ostra/ostra.INI");
    EXPECT_EQ(CatalogPlacesFor("/opt/kd/ostra.INI", "relative/data", "/home/u").UserData,
              "/home/u/.local/share/ostra/ostra.INI");
    EXPECT_EQ(CatalogPlacesFor("/opt/kd/ostra.INI", "", "/home/u").UserData,
              "/home/u/.local/share/ostra/ostra.INI");
}

// An empty UserData stands for "no such place", so code that uses it has to allow for an empty
// path.
TEST(CatalogPlaces, without_home_there_is_no_user_catalog) {
    EXPECT_EQ(CatalogPlacesFor("/opt/kd/ostra.INI", nullptr, nullptr).UserData, "");
}

// The demo is found from the program's own folder: /usr/bin leads to /usr/share. Its file name
// stays ostra.INI even when the catalog beside the program is called kd.INI, as the last check
// shows.
TEST(CatalogPlaces, the_installed_demo_lies_in_share_beside_the_program_folder) {
    const CatalogPlaces places = CatalogPlacesFor("/usr/bin/ostra.INI", nullptr, "/home/u");
    EXPECT_EQ(places.BesideProgram, "/usr/bin/ostra.INI");
    EXPECT_EQ(places.InstalledDemo, "/usr/share/ostra/demo/ostra.INI");
    // An unpacked package, moved anywhere.
    EXPECT_EQ(CatalogPlacesFor("/tmp/x/usr/bin/kd.INI", nullptr, nullptr).InstalledDemo,
              "/tmp/x/usr/share/ostra/demo/ostra.INI");
}

// The three flags say which catalogs are created before the choice is made; Expected is the source
// that must win.
struct ChoiceCase {
    std::string Name;
    bool Beside;
    bool User;
    bool Demo;
    CatalogSource Expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.Name;
}

// An installed tree: prefix/bin, prefix/share/ostra/demo, and a user's data folder.
class CatalogChoiceTest : public testing::TestWithParam<ChoiceCase> {
  protected:
    // The parent folders have to be made first, as the temporary folder starts without usr/bin,
    // data or the demo folder.
    void Create(const fs::path& file) {
        fs::create_directories(file.parent_path());
        test::WriteFileText(file, "[ITEM_1]\r\nNAME=x\r\n");
    }

    test::TempDir dir_;
};

TEST_P(CatalogChoiceTest, takes_the_first_catalog_that_exists) {
    const ChoiceCase& c = GetParam();
    // The home folder is a dummy here: the data folder under dir_ takes precedence over it. The
    // pointer from c_str() is valid until the end of this declaration and must not be kept beyond
    // it.
    const CatalogPlaces places = CatalogPlacesFor((dir_ / "usr/bin/ostra.INI").string(),
                                                  (dir_ / "data").c_str(), "/nonexistent");
    if (c.Beside)
        Create(places.BesideProgram);
    if (c.User)
        Create(places.UserData);
    if (c.Demo)
        Create(places.InstalledDemo);

    // The empty first argument means that the user named no catalog, which is what lets the three
    // places be searched.
    const CatalogChoice choice = ChooseCatalog("", places);

    EXPECT_EQ(choice.Source, c.Expected);
    switch (c.Expected) {
        case CatalogSource::kUserData:
            EXPECT_EQ(choice.Path, (dir_ / "data/ostra/ostra.INI").string());
            break;
        case CatalogSource::kInstalledDemo:
            EXPECT_EQ(choice.Path, (dir_ / "usr/share/ostra/demo/ostra.INI").string());
            break;
        // Covers both ways to end up beside the program: the catalog exists there, or none exists
        // anywhere and this path is the fallback. So a choice does not prove that its file exists.
        default:
            EXPECT_EQ(choice.Path, (dir_ / "usr/bin/ostra.INI").string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, CatalogChoiceTest,
    testing::Values(ChoiceCase{"a_bundle_beside_the_program_comes_first", true, true, true,
                               CatalogSource::kBesideProgram},
                    ChoiceCase{"the_users_own_comes_before_the_demo", false, true, true,
                               CatalogSource::kUserData},
                    ChoiceCase{"the_installed_demo_comes_last", false, false, true,
                               CatalogSource::kInstalledDemo},
                    ChoiceCase{"with_none_it_is_the_one_beside_the_program", false, false, false,
                               CatalogSource::kBesideProgram}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.Name; });

TEST(CatalogChoice, a_named_catalog_is_taken_even_when_missing_so_that_the_user_hears_of_it) {
    const test::TempDir dir;
    fs::create_directories(dir / "bin");
    // A usable catalog beside the program makes the test meaningful: the missing named path must
    // still win over it.
    test::WriteFileText(dir / "bin/ostra.INI", "");
    const CatalogChoice choice =
        ChooseCatalog("/nonexistent/mine.INI", CatalogPlacesFor((dir / "bin/ostra.INI").string()));
    EXPECT_EQ(choice.Source, CatalogSource::kNamed);
    EXPECT_EQ(choice.Path, "/nonexistent/mine.INI");
}

TEST(CatalogChoice, a_folder_named_like_the_catalog_does_not_count) {
    const test::TempDir dir;
    const CatalogPlaces places =
        CatalogPlacesFor((dir / "usr/bin/ostra.INI").string(), (dir / "data").c_str(), nullptr);
    // Makes a folder whose own name is ostra.INI. A check for bare existence would stop here and
    // report kBesideProgram.
    fs::create_directories(places.BesideProgram);
    fs::create_directories(fs::path(places.InstalledDemo).parent_path());
    // Even an empty file counts as a catalog; the search looks at the kind of entry, not at its
    // content.
    test::WriteFileText(places.InstalledDemo, "");
    EXPECT_EQ(ChooseCatalog("", places).Source, CatalogSource::kInstalledDemo);
}

}  // namespace
}  // namespace ostra::catalog
