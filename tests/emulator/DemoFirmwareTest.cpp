// The demo catalog's firmware files as built: each loads with the program's own image reader,
// carries the version texts its item's pattern finds, and runs on simavr's core of every chip its
// item names, at the clock and from the reset address its fuses select.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/ChipVariant.h"
#include "emulator/DemoBoard.h"
#include "programmer/FirmwareLoader.h"
#include "programming/NumberText.h"
#include "programming/VersionSearch.h"

namespace ostra::test {
namespace {

const std::string kDemoFolder = OSTRA_DEMO_FOLDER;
constexpr int32_t kImageCapacity = 0x40000;
const std::vector<uint8_t> kFactoryCalibration = {0xC1, 0x0A, 0x7F, 0x00, 0xFF, 0x35, 0xE2, 0x9D};
constexpr uint16_t kCounterAddress = 8;

struct DemoImage {
    int Item = 0;
    catalog::ChipVariantEntry Variant;
    std::string File;
    std::string Name;
    std::string Pattern;
};

std::string Describe(const DemoImage& image) {
    return "item " + std::to_string(image.Item) + " on the " + image.Variant.Processor + ", " +
           std::filesystem::path(image.File).filename().string();
}

// Every chip variant of every demo item whose firmware file is there, and item 1 with its
// previous release.
std::vector<DemoImage> DemoImages() {
    const catalog::CatalogReader catalog(kDemoFolder + "/ostra.INI");
    std::vector<DemoImage> images;
    for (int item = 1; item <= 99; ++item) {
        const std::string section = "ITEM_" + std::to_string(item);
        if (!catalog.Present(section, "NAME")) {
            continue;
        }
        const std::string file = kDemoFolder + "/Firmware/" + catalog.Read(section, "Firmware");
        if (!std::filesystem::is_regular_file(file)) {
            continue;
        }
        for (const catalog::ChipVariantEntry& variant : catalog::ReadChipVariants(catalog, item)) {
            images.push_back({item, variant, file, catalog.Read(section, "NAME"),
                              catalog.Read(section, "Version")});
            if (item == 1) {
                DemoImage previous = images.back();
                previous.File = kDemoFolder + "/Firmware/kd7_main-2.3.0.hex";
                images.push_back(previous);
            }
        }
    }
    return images;
}

std::vector<uint8_t> LoadImage(const std::string& file) {
    std::vector<uint8_t> image(kImageCapacity);
    const int32_t size =
        LoadFirmwareBytes(file, ReadFirmwareFile(file), image.data(), kImageCapacity);
    image.resize(static_cast<std::size_t>(size));
    return image;
}

std::string Core(const std::string& processor) {
    std::string core = processor;
    std::transform(core.begin(), core.end(), core.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return core;
}

// The demo's clocks: low fuse 0xE2 is the internal RC oscillator at 8 MHz, undivided; a chip
// without fuse keys keeps its factory fuses, which run all of the demo's chips at 1 MHz.
uint32_t Clock(const catalog::ChipVariantEntry& variant) {
    if (variant.FuseLo.empty()) {
        return 1'000'000;
    }
    if (ParseNumberText(variant.FuseLo) == 0xE2) {
        return 8'000'000;
    }
    ADD_FAILURE() << "no clock known for the low fuse " << variant.FuseLo;
    return 0;
}

// The boot section that the high fuse's BOOTSZ bits select on an ATmega644(P): 8 KiB at most,
// ending at the top of its 64 KiB.
uint32_t BootSection(const catalog::ChipVariantEntry& variant) {
    const int32_t high = ParseNumberText(variant.FuseHi);
    return 0x10000 - (0x2000u >> ((high >> 1) & 3));
}

// Where the chip starts after reset: at 0, or at the boot section when BOOTRST (bit 0 of the high
// fuse) is programmed.
uint32_t ResetAddress(const catalog::ChipVariantEntry& variant) {
    if (variant.FuseHi.empty() || (ParseNumberText(variant.FuseHi) & 1) != 0) {
        return 0;
    }
    if (Core(variant.Processor).rfind("atmega644", 0) != 0) {
        ADD_FAILURE() << "no boot sections known for the " << variant.Processor;
    }
    return BootSection(variant);
}

bool PacedByDivider(const catalog::ChipVariantEntry& variant) {
    const std::string core = Core(variant.Processor);
    return core != "atmega8" && core != "atmega32";
}

// A jump at a byte address: JMP on chips above 8 KiB, RJMP below.
bool IsJump(const std::vector<uint8_t>& bytes, std::size_t at) {
    const bool jmp = (bytes[at + 1] & 0xFE) == 0x94 && (bytes[at] & 0x0E) == 0x0C;
    const bool rjmp = (bytes[at + 1] & 0xF0) == 0xC0;
    return jmp || rjmp;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02X", byte);
        text += digits;
    }
    return text;
}

std::string Greeting(const DemoImage& image, int counter) {
    return image.Name + " firmware " + LoadFirmwareVersion(image.File, image.Pattern) +
           "\r\ncalibration:" + Hex(kFactoryCalibration) + "\r\ncount: " + std::to_string(counter) +
           "\r\n";
}

// A board of the image's item, started as its fuses say, with the calibration and the counter
// in its EEPROM.
std::unique_ptr<DemoBoard> StartedBoard(const DemoImage& image, std::vector<uint8_t> counter) {
    auto board = std::make_unique<DemoBoard>(Core(image.Variant.Processor), Clock(image.Variant),
                                             LoadImage(image.File));
    std::vector<uint8_t> eeprom = kFactoryCalibration;
    eeprom.insert(eeprom.end(), counter.begin(), counter.end());
    board->PresetEeprom(0, eeprom);
    board->Reset(ResetAddress(image.Variant));
    return board;
}

TEST(DemoFirmware, the_demo_names_the_images_of_every_item_but_the_one_without_a_file) {
    std::vector<int> items;
    for (const DemoImage& image : DemoImages()) {
        items.push_back(image.Item);
    }
    items.erase(std::unique(items.begin(), items.end()), items.end());
    EXPECT_EQ(items, (std::vector<int>{1, 2, 3, 5, 6, 8, 9, 10, 11}));
}

TEST(DemoFirmware, every_file_loads_and_carries_its_items_version_texts_where_they_belong) {
    for (const DemoImage& image : DemoImages()) {
        SCOPED_TRACE(Describe(image));
        const std::vector<uint8_t> bytes = LoadImage(image.File);
        ASSERT_GT(bytes.size(), 0x100u);
        EXPECT_TRUE(IsJump(bytes, 0)) << "no jump at the reset vector";
        const std::string version = LoadFirmwareVersion(image.File, image.Pattern);
        ASSERT_FALSE(version.empty());
        EXPECT_EQ(version.substr(0, 3), image.Pattern.substr(0, 3));
        if (image.Pattern.size() < 4 || image.Pattern[3] != '+') {
            continue;
        }
        // The bootloader's text lies in the boot section, the application's below it.
        std::string bootPattern = image.Pattern;
        bootPattern[3] = '*';
        const auto boot = FindVersionPosition(bytes.data(), bytes.size(),
                                              static_cast<int32_t>(bytes.size()), bootPattern);
        const auto application = FindVersionPosition(
            bytes.data(), bytes.size(), static_cast<int32_t>(bytes.size()), image.Pattern);
        ASSERT_TRUE(boot && application);
        EXPECT_GE(*boot, BootSection(image.Variant));
        EXPECT_LT(*application, BootSection(image.Variant));
        EXPECT_TRUE(IsJump(bytes, BootSection(image.Variant)))
            << "no jump at the boot section's start";
    }
}

TEST(DemoFirmware, every_image_greets_with_its_name_version_and_calibration_at_115200_baud) {
    for (const DemoImage& image : DemoImages()) {
        SCOPED_TRACE(Describe(image));
        const auto board = StartedBoard(image, {41, 0});
        const std::string expected = Greeting(image, 41);
        board->RunUntil([&] { return board->Output().size() >= expected.size(); }, 0.5);
        EXPECT_EQ(board->Output(), expected);

        // simavr's frames take 11 bits; the greeting's first line leaves back to back. simavr
        // 1.6 sends the ATmega8's and the ATmega32's bytes about 70 us apart whatever their
        // divider (their UBRRH shares its address with UCSRC), so only the blink shows their clock.
        const std::vector<uint64_t>& cycles = board->OutputCycles();
        ASSERT_GT(cycles.size(), 10u);
        if (PacedByDivider(image.Variant)) {
            const double baud = 11.0 * Clock(image.Variant) / double(cycles[10] - cycles[9]);
            EXPECT_NEAR(baud, 115200, 115200 * 0.09);
        }

        // A quarter of a second per half period.
        const int edgesBefore = board->Pb0Edges();
        board->RunFor(1.0);
        EXPECT_GE(board->Pb0Edges() - edgesBefore, 3);
        EXPECT_LE(board->Pb0Edges() - edgesBefore, 5);
    }
}

struct ConsoleCase {
    const char* Name;
    std::vector<uint8_t> Counter;  // low byte first
    const char* Typed;
    const char* Answer;
    std::vector<uint8_t> CounterAfter;
};

const ConsoleCase kConsoleCases[] = {
    {"count_adds_one", {41, 0}, "count\n", "count: 42\r\n", {42, 0}},
    {"a_carriage_return_ends_the_line_too", {41, 0}, "count\r\n", "count: 42\r\n", {42, 0}},
    {"an_erased_counter_counts_from_zero", {0xFF, 0xFF}, "count\n", "count: 1\r\n", {1, 0}},
    {"the_count_carries_into_the_high_byte", {0xFF, 0}, "count\n", "count: 256\r\n", {0, 1}},
    {"two_lines_count_twice", {41, 0}, "count\ncount\n", "count: 42\r\ncount: 43\r\n", {43, 0}},
    {"another_line_writes_nothing", {41, 0}, "counts\n", "commands: count\r\n", {41, 0}},
    {"a_line_too_long_writes_nothing",
     {41, 0},
     "countcountcountcount\ncount\n",
     "commands: count\r\ncount: 42\r\n",
     {42, 0}},
};

// The chips whose EEPROM registers differ: the ATmega644P's EEPE and the ATmega8's EEWE.
std::vector<DemoImage> ConsoleBoards() {
    std::vector<DemoImage> boards;
    for (const DemoImage& image : DemoImages()) {
        if (image.Item == 3 || image.Item == 5) {
            boards.push_back(image);
        }
    }
    return boards;
}

TEST(DemoFirmware, a_count_line_on_the_console_adds_one_to_the_counter_in_the_eeprom) {
    const std::vector<DemoImage> boards = ConsoleBoards();
    ASSERT_EQ(boards.size(), 2u);
    for (const DemoImage& image : boards) {
        for (const ConsoleCase& test : kConsoleCases) {
            SCOPED_TRACE(Describe(image) + ": " + test.Name);
            const auto board = StartedBoard(image, test.Counter);
            const int counterBefore = test.Counter == std::vector<uint8_t>{0xFF, 0xFF}
                                          ? 0
                                          : test.Counter[0] + 256 * test.Counter[1];
            const std::string greeting = Greeting(image, counterBefore);
            const std::string expected = greeting + test.Answer;
            // A receiver is off until the firmware has started it: type once the greeting is out.
            ASSERT_TRUE(
                board->RunUntil([&] { return board->Output().size() >= greeting.size(); }, 0.5));
            board->Type(test.Typed);
            board->RunUntil([&] { return board->Output().size() >= expected.size(); }, 2.0);
            EXPECT_EQ(board->Output(), expected);
            EXPECT_EQ(board->Eeprom(kCounterAddress, 2), test.CounterAfter);
            EXPECT_EQ(board->Eeprom(0, kFactoryCalibration.size()), kFactoryCalibration);
        }
    }
}

TEST(DemoFirmware, lines_typed_faster_than_the_eeprom_is_written_are_all_counted) {
    const DemoImage image = ConsoleBoards().at(0);
    const auto board = StartedBoard(image, {0, 0});
    std::string typed;
    std::string answers;
    for (int count = 1; count <= 40; ++count) {
        typed += "count\n";
        answers += "count: " + std::to_string(count) + "\r\n";
    }
    const std::string expected = Greeting(image, 0) + answers;
    ASSERT_TRUE(board->RunUntil([&] { return board->Output() == Greeting(image, 0); }, 0.5));
    board->Type(typed);
    board->RunUntil([&] { return board->Output().size() >= expected.size(); }, 5.0);
    EXPECT_EQ(board->Output(), expected);
    EXPECT_EQ(board->Eeprom(kCounterAddress, 2), (std::vector<uint8_t>{40, 0}));
}

}  // namespace
}  // namespace ostra::test
