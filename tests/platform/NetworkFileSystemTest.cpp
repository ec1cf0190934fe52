/*
 * Checks that NetworkFileSystemName gives nullopt for a folder on a local disk, and that for a
 * missing folder it throws a runtime_error whose text names the path instead of answering nullopt.
 */
#include "platform/NetworkFileSystem.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/TestSupport.h"

namespace ostra {
namespace {

TEST(NetworkFileSystemTest, a_local_folder_is_no_network_file_system) {
    test::TempDir dir;
    EXPECT_EQ(NetworkFileSystemName(dir.path()), std::nullopt);
}

TEST(NetworkFileSystemTest, a_missing_folder_is_an_error_naming_it) {
    test::TempDir dir;
    try {
        NetworkFileSystemName(dir / "gone");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("gone"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace ostra
