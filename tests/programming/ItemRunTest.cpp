/*
 * Checks how an item of an INI catalogue and the name of a connected chip are turned into the
 * parameters and origin of a programming run. The constructor writes a firmware file and a
 * catalogue into a temporary folder, and Prepare passes both on to PrepareItemRun with a fixed
 * port and program name. The chip's name selects the variant, whose number is the suffix of the
 * keys that count.
 */
#include "programming/ItemRun.h"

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

class ItemRunTest : public ::testing::Test {
  protected:
    ItemRunTest() {
        std::filesystem::create_directory(dir / "Firmware");
        // Some bytes and the version text the item's pattern finds.
        WriteFileText(dir / "Firmware" / "board.bin", std::string(64, '\x11') + "BRD-V 2.0" + '\0');
        // The two variants of item 3 set different fuses, so a value taken from the wrong one
        // shows up.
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

    ItemRun Prepare(int item, const std::string& chip) const {
        return PrepareItemRun(reader, dir.path().string(), item, chip, "COM3", "ostra", kClassic);
    }

    const std::string kDigest = std::string(64, 'c');
    // Has to stay above reader: members are initialised in order of declaration, and reader's path
    // is built from dir.
    TempDir dir;
    catalog::CatalogReader reader{(dir / "ostra.INI").string()};
};

TEST_F(ItemRunTest, the_chips_variant_hands_over_its_texts_the_file_and_its_digest) {
    const ItemRun run = Prepare(3, "ATmega644P");
    EXPECT_EQ(run.Variant, 2);
    EXPECT_EQ(run.Parameters.PortName, "COM3");
    EXPECT_EQ(run.Parameters.FlashFile, dir.path().string() + "/Firmware/board.bin");
    EXPECT_EQ(run.Parameters.FirmwareSha256, kDigest);
    EXPECT_EQ(run.Parameters.FuseLo, "$E2");
    // Fuse_Hi_1 belongs to the ATmega644, so it must not appear for the ATmega644P.
    EXPECT_EQ(run.Parameters.FuseHi, "");
    EXPECT_EQ(run.Parameters.FuseEx, "");
    EXPECT_EQ(run.Parameters.Speed, "50");
    EXPECT_EQ(run.Origin.Program, "ostra");
    EXPECT_EQ(run.Origin.Item, 3);
    EXPECT_EQ(run.Origin.ItemName, "Board");
    EXPECT_EQ(run.Origin.VersionText, "BRD-V 2.0");
}

TEST_F(ItemRunTest, an_item_without_a_digest_leaves_the_file_unchecked) {
    // The lower-case name must still match the catalogue's ATmega644P.
    const ItemRun run = Prepare(4, "atmega644p");
    EXPECT_EQ(run.Variant, 1);
    EXPECT_EQ(run.Parameters.FirmwareSha256, "");
}

TEST_F(ItemRunTest, a_chip_that_no_variant_names_gets_nothing) {
    const ItemRun run = Prepare(3, "ATmega328P");
    // Variants count from 1, so 0 means no match; even the item's own digest is then held back.
    EXPECT_EQ(run.Variant, 0);
    EXPECT_EQ(run.Parameters.FlashFile, "");
    EXPECT_EQ(run.Parameters.FirmwareSha256, "");
    EXPECT_FALSE(run.Origin.Item.has_value());
}

}  // namespace
}  // namespace ostra
