/*
 * Runs the link finder over the project's real documents, then over a small project written to a
 * temporary folder, where the broken links are known beforehand. The anchor rule is also tested
 * alone, since a wrong anchor would make good links look broken.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "layers/DocLinks.h"
#include "support/TestSupport.h"

namespace ostra::layers {
namespace {

namespace fs = std::filesystem;

// The README, the guides in docs/ and the map of the tests.
std::vector<std::string> ProjectDocuments(const fs::path& project) {
    // Names stay relative to the project, with "/", because FindBrokenLinks joins them to the root
    // and repeats them in its results. Folders below docs/ are not entered.
    std::vector<std::string> files = {"README.md", "tests/README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(project / "docs")) {
        if (entry.path().extension() == ".md") {
            files.push_back("docs/" + entry.path().filename().string());
        }
    }
    return files;
}

TEST(DocLinks, every_link_between_the_documents_leads_to_a_file_and_heading) {
    const fs::path project = OSTRA_PROJECT_DIR;
    const std::vector<std::string> files = ProjectDocuments(project);
    // Two names are fixed, so a third proves that docs/ gave at least one guide; otherwise the
    // test could pass with no guide read.
    ASSERT_GT(files.size(), 2u) << "no guides in docs/";
    for (const BrokenLink& link : FindBrokenLinks(project, files)) {
        ADD_FAILURE() << link.File << ": (" << link.Target << "): " << link.Reason;
    }
}

TEST(DocLinks, a_heading_anchor_is_lower_case_with_dashes_and_without_punctuation) {
    EXPECT_EQ(HeadingAnchor("Installing, and which catalog is shown"),
              "installing-and-which-catalog-is-shown");
    EXPECT_EQ(HeadingAnchor("[VERSION]: the confirmation dialog"),
              "version-the-confirmation-dialog");
    EXPECT_EQ(HeadingAnchor("ostra-sim's board line"), "ostra-sims-board-line");
    // A dropped character leaves no dash behind: "ui/win32" closes up to "uiwin32", and only the
    // blanks become "-".
    EXPECT_EQ(HeadingAnchor("ui/win32 (run under Wine)"), "uiwin32-run-under-wine");
}

TEST(DocLinks, links_to_a_missing_file_or_heading_are_named_and_web_addresses_left_alone) {
    test::TempDir project;
    std::filesystem::create_directories(project / "docs");
    test::WriteFileText(project / "docs" / "guide.md", "# Guide\n\n## Ending a run\n");
    // Six links, two of them broken. "#read-me" points to a heading further down in the same file,
    // and the web address has a "#" too, which must not be looked up.
    test::WriteFileText(project / "README.md",
                        "[guide](docs/guide.md), [ending](docs/guide.md#ending-a-run), "
                        "[here](#read-me), [web](https://example.com/x#y)\n"
                        "![picture](docs/images/gone.png), [gone](docs/guide.md#starting)\n"
                        "# Read me\n");

    const std::vector<BrokenLink> broken = FindBrokenLinks(project.path(), {"README.md"});

    // Results come in the order of the links in the text, so the picture is first.
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[0].Target, "docs/images/gone.png");
    EXPECT_EQ(broken[0].Reason, "no such file");
    EXPECT_EQ(broken[1].Target, "docs/guide.md#starting");
    EXPECT_EQ(broken[1].Reason, "no such heading");
}

}  // namespace
}  // namespace ostra::layers
