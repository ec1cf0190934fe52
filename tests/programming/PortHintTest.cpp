/*
 * Checks when a failed attempt to open a port earns a hint to write the name as a path. The table
 * varies the port's name, the error and whether a file of that name lies in the current folder;
 * one combination yields a text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programming/PortsByName.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

// Runs the test in a folder of its own and goes back after it.
class InFolder {
  public:
    explicit InFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs on each way out of the scope, so a failed check does not leave later tests in the wrong
    // folder.
    ~InFolder() { std::filesystem::current_path(before_); }

  private:
    std::filesystem::path before_;
};

TEST(PortHintTest, a_bare_name_that_is_a_file_here_and_no_device_is_told_how_to_give_it) {
    const std::string link = "ostra-test-no-such-tty";
    struct Case {
        const char* Name;
        std::string Port;
        bool FileHere;
        ProgErrorCode Code;
        std::string Expected;
    };
    const Case cases[] = {
        {"the link made here", link, true, kPortNotAvailable,
         "There is no /dev/" + link + "; for the " + link + " in this folder, give ./" + link +
             "."},
        {"nothing here either", link, false, kPortNotAvailable, ""},
        {"already a path", "./" + link, true, kPortNotAvailable, ""},
        {"a port in use", link, true, kPortInUse, ""},
        {"the simulator", "SIM", true, kPortNotAvailable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        if (c.FileHere) {
            test::WriteFileText(dir / link, "");
            // With a file called SIM present, an empty hint shows that the simulator's name itself
            // is exempt.
            test::WriteFileText(dir / "SIM", "");
        }
        // Declared after dir and so destroyed first: the process leaves the folder before it is
        // removed.
        InFolder here(dir.path());
        EXPECT_EQ(PortsByName::AccessHint(c.Port, EProgError{c.Code, 2}), c.Expected);
    }
}

}  // namespace
}  // namespace ostra
