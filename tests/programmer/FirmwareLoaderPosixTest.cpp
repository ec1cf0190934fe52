/*
 * Gives the loaders a FIFO and a file without read permission, and expects a FirmwareFileError for
 * both rather than a wait or a blank image.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <filesystem>
#include <memory>
#include <string>

#include "programmer/FirmwareLoader.h"
#include "programmer/RavaRava.h"
#include "support/TestSupport.h"

// Files that only POSIX makes: a FIFO, and a file its owner may not read.
namespace ostra {
namespace {

using test::TempDir;
using test::WriteFileText;

TEST(FifoFile, is_refused_by_every_loader_without_hanging) {
    TempDir dir;
    const std::string path = (dir / "fw.hex").string();
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here, so a loader that just opened it would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    auto link = std::make_unique<TRavaRava>();
    try {
        link->LoadFlashFile(path);
        ADD_FAILURE() << "a FIFO loaded";
    } catch (const FirmwareFileError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot open firmware file " + path + ": ", 0),
                  0u)
            << error.what();
    }
    std::vector<uint8_t> image(kFlashImageSize);
    // Called directly because the .hex name sends LoadFlashFile to the HEX loader.
    EXPECT_THROW(LoadBinFile(path, image.data(), kFlashImageSize), FirmwareFileError);
}

TEST(UnreadableFile, raises_a_file_error) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads files regardless of their permissions";
    }
    TempDir dir;
    WriteFileText(dir / "fw.hex", ":02001000AABB89");
    std::filesystem::permissions(dir / "fw.hex", std::filesystem::perms::none);
    auto link = std::make_unique<TRavaRava>();
    EXPECT_THROW(link->LoadFlashFile((dir / "fw.hex").string()), FirmwareFileError);
}

}  // namespace
}  // namespace ostra
