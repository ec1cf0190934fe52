/*
 * Checks how a run request is put together, either from a catalog item and a chip or from a
 * firmware file with settings given directly. The fixture writes a small catalog and a firmware
 * file into a temporary folder, and PrepareRun turns one of the two sources plus the run's own
 * settings into parameters and an origin. Fuse, speed and digest texts are expected to come
 * through as written. A chip the item does not name gives no request at all.
 */
#include "programming/RunPreparation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <string>

#include "catalog/CatalogReader.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::TempDir;
using test::WriteFileText;

const catalog::LocaleText kClassic{std::locale::classic()};

class RunPreparationTest : public ::testing::Test {
  protected:
    RunPreparationTest() {
        std::filesystem::create_directory(dir / "Firmware");
        // Some bytes and the version text the item's pattern finds.
        WriteFileText(dir / "Firmware" / "board.bin", std::string(64, '\x11') + "BRD-V 2.0" + '\0');
        // Item 3 has two variants whose numbered keys belong together: only the first gives a high
        // fuse, only the second a low fuse and a speed. A value taken from the wrong variant would
        // therefore show. Item 4 has neither digest nor fuses.
        WriteFileText(dir / "ostra.INI",
                      "[ITEM_3]\r\n"
                      "NAME=Board\r\n"
                      "Version=BRD-V\r\n"
                      "Firmware=board.bin\r\n"
                      "SHA256=" +
                          kDigest +
                          "\r\n"
                          "Processor_1=ATmega644\r\n"
                          "Fuse_Hi_1=0xD9\r\n"
                          "Processor_2=ATmega644P\r\n"
                          "Fuse_Lo_2=$E2\r\n"
                          "Speed_2=50\r\n"
                          "[ITEM_4]\r\n"
                          "NAME=Without digest\r\n"
                          "Firmware=board.bin\r\n"
                          "Processor_1=ATmega644P\r\n");
    }

    // The settings in braces are, in order, port, program, whether to verify fuses, the EEPROM
    // file to restore from, and whether to offer an unrestored backup.
    std::optional<RunRequest> Prepare(int item, const std::string& chip) const {
        return PrepareRun(CatalogItemSource{reader, dir.path().string(), item, chip, kClassic},
                          {"COM3", "ostra", false, "", true});
    }

    // Not the digest of board.bin: preparing a run passes the text on without comparing it to the
    // file.
    const std::string kDigest = std::string(64, 'c');
    TempDir dir;
    // Built before the constructor body writes the catalog, so the tests rely on the file being
    // read only when an item is asked for. It must stay declared after dir, whose path it takes.
    catalog::CatalogReader reader{(dir / "ostra.INI").string()};
};

TEST_F(RunPreparationTest, the_chips_variant_hands_over_its_texts_the_file_and_its_digest) {
    const std::optional<RunRequest> prepared = Prepare(3, "ATmega644P");
    ASSERT_TRUE(prepared);
    const RunRequest& run = *prepared;
    EXPECT_EQ(run.Parameters.PortName, "COM3");
    EXPECT_EQ(run.Parameters.FlashFile, dir.path().string() + "/Firmware/board.bin");
    EXPECT_EQ(run.Parameters.FirmwareSha256, kDigest);
    EXPECT_EQ(run.Parameters.FuseLo, "$E2");
    EXPECT_EQ(run.Parameters.FuseHi, "");
    EXPECT_EQ(run.Parameters.FuseEx, "");
    EXPECT_EQ(run.Parameters.Speed, "50");
    EXPECT_EQ(run.Origin.Program, "ostra");
    EXPECT_EQ(run.Origin.Item, 3);
    EXPECT_EQ(run.Origin.ItemName, "Board");
    EXPECT_EQ(run.Origin.VersionPattern, "BRD-V");
}

TEST_F(RunPreparationTest, an_item_without_a_digest_leaves_the_file_unchecked) {
    // The catalog writes ATmega644P, so the chip's name is matched whatever the case of its
    // letters.
    const std::optional<RunRequest> run = Prepare(4, "atmega644p");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Parameters.FuseHi, "");
    EXPECT_EQ(run->Parameters.FirmwareSha256, "");
}

TEST_F(RunPreparationTest, a_chip_that_no_variant_names_gets_nothing) {
    EXPECT_FALSE(Prepare(3, "ATmega328P"));
}

TEST_F(RunPreparationTest, a_firmware_file_keeps_its_texts_and_the_settings_as_given) {
    const std::optional<RunRequest> run =
        PrepareRun(FirmwareSource{"fw.hex", "0xE2", "", "$FD", "50"},
                   {"SIM-2", "ostra-cli", true, "backup.eep.hex", false});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Parameters.PortName, "SIM-2");
    EXPECT_EQ(run->Parameters.FlashFile, "fw.hex");
    EXPECT_EQ(run->Parameters.FuseLo, "0xE2");
    EXPECT_EQ(run->Parameters.FuseEx, "$FD");
    EXPECT_EQ(run->Parameters.Speed, "50");
    EXPECT_TRUE(run->Parameters.VerifyFuses);
    EXPECT_EQ(run->Parameters.EepromFrom, "backup.eep.hex");
    EXPECT_FALSE(run->Parameters.OfferUnrestoredBackup);
    EXPECT_EQ(run->Origin.Program, "ostra-cli");
    // A run from a plain firmware file has no catalog item, and its origin says so with an empty
    // optional, not with a number.
    EXPECT_FALSE(run->Origin.Item);
}

}  // namespace
}  // namespace ostra
