// The demo as a user meets it: each item's firmware, programmed by ostra-cli from the demo
// catalog into a board behind ostra-sim --run, starts on the emulated core of the board's chip
// and greets with its own version and the calibration the board had before the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/ChipVariant.h"
#include "emulator/BoardConsole.h"
#include "emulator/BoardOnALinkTest.h"
#include "emulator/CoreChips.h"
#include "programming/VersionSearch.h"

namespace ostra::test {
namespace {

const std::string kDemo = OSTRA_DEMO_FOLDER;
// The factory's calibration block (EEPROM 0x00 to 0x07), then the counter at 41.
const std::string kEeprom("\xC1\x0A\x7F\x00\xFF\x35\xE2\x9D\x29\x00", 10);
const std::string kKept = "calibration: C1 0A 7F 00 FF 35 E2 9D\r\ncount: 41\r\n";

struct DemoBoot {
    int Item;
    const char* Chip;  // as the chip table names it
    // The board before the update: low, high and extended fuse, and its flash (a file of the
    // demo, or erased when empty).
    std::array<const char*, 3> Fuses;
    const char* Firmware;
};

// A board new from the factory keeps the datasheet's factory fuses (1 MHz on every chip here),
// so the update's own fuses choose the clock and the reset address its firmware was built for.
// The ATmega644 board runs the previous release of item 1, on that item's fuses.
const DemoBoot kBoots[] = {
    {1, "ATmega644", {"E2", "D9", "FD"}, "kd7_main-2.3.0.hex"},
    {1, "ATmega644P", {"62", "99", "FF"}, ""},  // the update moves the reset to the boot section
    {2, "ATmega644P", {"62", "99", "FF"}, ""},
    {3, "ATmega644P", {"62", "99", "FF"}, ""},
    {5, "ATmega8", {"E1", "D9", "FF"}, ""},
    {6, "ATmega644P", {"62", "99", "FF"}, ""},
    {8, "ATmega644P", {"62", "99", "FF"}, ""},
    {9, "ATmega32", {"E1", "99", "FF"}, ""},
    {10, "ATmega128", {"E1", "99", "FD"}, ""},  // the update leaves the ATmega103 mode
    {11, "ATmega88", {"62", "DF", "F9"}, ""},
};

// Names the case in ctest's list instead of its bytes.
void PrintTo(const DemoBoot& boot, std::ostream* out) {
    *out << "item " << boot.Item << " on the " << boot.Chip;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Section(int item) {
    return "ITEM_" + std::to_string(item);
}

std::string FirmwareFile(const catalog::CatalogReader& catalog, int item) {
    return kDemo + "/Firmware/" + catalog.Read(Section(item), "Firmware");
}

catalog::ChipVariantEntry VariantFor(const catalog::CatalogReader& catalog, const DemoBoot& boot) {
    for (const catalog::ChipVariantEntry& variant : catalog::ReadChipVariants(catalog, boot.Item)) {
        if (Lower(variant.Processor) == Lower(boot.Chip)) {
            return variant;
        }
    }
    ADD_FAILURE() << "item " << boot.Item << " names no " << boot.Chip;
    return {};
}

TEST(DemoBootTable, holds_every_demo_item_and_chip_that_a_core_runs) {
    const catalog::CatalogReader catalog(kDemo + "/ostra.INI");
    std::set<std::pair<int, std::string>> named;
    for (int item = 1; item <= 99; ++item) {
        if (!catalog.Present(Section(item), "NAME") ||
            !std::filesystem::is_regular_file(FirmwareFile(catalog, item))) {
            continue;
        }
        for (const catalog::ChipVariantEntry& variant : catalog::ReadChipVariants(catalog, item)) {
            if (emulator::FindCoreChip(variant.Processor) != nullptr) {
                named.insert({item, Lower(variant.Processor)});
            }
        }
    }
    std::set<std::pair<int, std::string>> tested;
    for (const DemoBoot& boot : kBoots) {
        tested.insert({boot.Item, Lower(boot.Chip)});
    }
    EXPECT_EQ(tested, named);
}

class DemoBootTest : public BoardOnALinkTest, public ::testing::WithParamInterface<DemoBoot> {};

TEST_P(DemoBootTest, the_item_programmed_from_the_catalog_greets_with_its_version_and_calibration) {
    const DemoBoot& boot = GetParam();
    const catalog::CatalogReader catalog(kDemo + "/ostra.INI");
    const std::string section = Section(boot.Item);
    const std::string file = FirmwareFile(catalog, boot.Item);
    const std::string greeting = catalog.Read(section, "NAME") + " firmware " +
                                 LoadFirmwareVersion(file, catalog.Read(section, "Version")) +
                                 "\r\n" + kKept;
    WriteFileText(dir / "eeprom.bin", kEeprom);
    std::vector<std::string> options = {
        "--chip",  boot.Chip,     "--eeprom",    (dir / "eeprom.bin").string(),
        "--fuses", boot.Fuses[0], boot.Fuses[1], boot.Fuses[2]};
    const std::string old = boot.Firmware;
    if (!old.empty()) {
        options.insert(options.end(), {"--flash", kDemo + "/Firmware/" + old});
    }
    auto sim = StartBoard(options);
    BoardConsole console(dir / "console");
    if (!old.empty()) {
        const std::string oldGreeting =
            catalog.Read(section, "NAME") + " firmware " +
            LoadFirmwareVersion(kDemo + "/Firmware/" + old, catalog.Read(section, "Version")) +
            "\r\n" + kKept;
        ASSERT_NE(oldGreeting, greeting);
        ASSERT_TRUE(console.WaitFor(oldGreeting)) << console.Seen();
    }

    const ProcessResult run =
        RunProgram(*sim, {"--item", std::to_string(boot.Item), "--catalog", kDemo + "/ostra.INI"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("done without any problem."), std::string::npos) << run.Out;
    // The chip's own variant: exactly its fuses are written.
    const catalog::ChipVariantEntry variant = VariantFor(catalog, boot);
    for (const auto& [name, text] :
         {std::pair{"Lo", variant.FuseLo}, std::pair{"Hi", variant.FuseHi},
          std::pair{"Ex", variant.FuseEx}}) {
        const std::string line = std::string("programming ") + name + " fuse ";
        EXPECT_EQ(run.Out.find(line + text + "\n") != std::string::npos, !text.empty())
            << line << text << "\n"
            << run.Out;
        EXPECT_EQ(run.Out.find(line) != std::string::npos, !text.empty()) << line << "\n"
                                                                          << run.Out;
    }
    EXPECT_TRUE(console.WaitFor(greeting)) << console.Seen();
}

std::string CaseName(const ::testing::TestParamInfo<DemoBoot>& info) {
    return "item" + std::to_string(info.param.Item) + "_" + info.param.Chip;
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoBootTest, ::testing::ValuesIn(kBoots), CaseName);

}  // namespace
}  // namespace ostra::test
