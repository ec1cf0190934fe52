/*
 * Takes the flash page size, the EEPROM page size and the place of the EESAVE fuse bit out of the
 * device headers with regular expressions, and compares them with the simulator's table chip by
 * chip. The headers are read as text, because each defines the same macros for its own chip and
 * they could not be included together. A macro that a header lacks leaves its default in
 * HeaderFacts, and the table has to hold that same default.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "programmer/ChipTable.h"
#include "sim/Datasheet.h"

// The datasheet table against avr-libc's own headers, which the firmware is built with.
namespace ostra::sim {
namespace {

const char* const kHeaders = "/usr/lib/avr/include/avr/";

struct HeaderFacts {
    int SpmPageSize = 0;  // none for a chip without pages
    int E2PageSize = 0;
    int EesaveFuse = -1;  // the fuse byte FUSE_EESAVE is listed under
    int EesaveBit = 0;
};

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HeaderFacts Facts(const std::string& header) {
    const std::string text = Read(kHeaders + header);
    // Read gives an empty string for a file it cannot open. This has to be an EXPECT, since ASSERT
    // macros need a function returning void; the defaults are then compared as well.
    EXPECT_FALSE(text.empty()) << "avr-libc's " << header << " is missing (make deps)";
    HeaderFacts facts;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(#\s*define\s+SPM_PAGESIZE\s+(\d+))"))) {
        facts.SpmPageSize = std::stoi(m[1]);
    }
    if (std::regex_search(text, m, std::regex(R"(#\s*define\s+E2PAGESIZE\s+(\d+))"))) {
        facts.E2PageSize = std::stoi(m[1]);
    }
    // The fuse is listed as an inverted bit mask: a definition ending in ~_BV(3) gives bit 3.
    if (std::regex_search(
            text, m, std::regex(R"(#\s*define\s+FUSE_EESAVE\s+\(unsigned char\)~_BV\((\d)\))"))) {
        facts.EesaveBit = std::stoi(m[1]);
        // The last fuse byte heading before the definition names its byte.
        const std::string before = text.substr(0, static_cast<std::size_t>(m.position(0)));
        const std::regex heading(R"(/\*\s*(Low|High|Extended) Fuse Byte\s*\*/)");
        for (auto it = std::sregex_iterator(before.begin(), before.end(), heading);
             it != std::sregex_iterator(); ++it) {
            const std::string byte = (*it)[1];
            // Each heading overwrites the one before, so the nearest above the definition wins:
            // Low, then High, gives 1.
            facts.EesaveFuse = byte == "Low" ? 0 : byte == "High" ? 1 : 2;
        }
    }
    return facts;
}

TEST(DatasheetHeadersTest, every_chip_has_avr_libc_page_sizes_and_eesave) {
    const std::pair<const char*, const char*> headers[] = {
        {"AT90S2313", "io2313.h"},    {"AT90S8515", "io8515.h"},   {"ATtiny13", "iotn13.h"},
        {"ATtiny2313", "iotn2313.h"}, {"ATmega48", "iom48.h"},     {"ATmega8515", "iom8515.h"},
        {"ATmega8", "iom8.h"},        {"ATmega88", "iom88.h"},     {"ATmega16", "iom16.h"},
        {"ATmega163", "iom163.h"},    {"ATmega168", "iom168.h"},   {"ATmega32", "iom32.h"},
        {"ATmega32A", "iom32a.h"},    {"ATmega64", "iom64.h"},     {"ATmega128", "iom128.h"},
        {"ATmega644", "iom644.h"},    {"ATmega644P", "iom644p.h"}, {"ATmega2560", "iom2560.h"},
    };
    // A chip added to the table without a header here fails at once instead of going unchecked.
    ASSERT_EQ(std::size(headers), ChipTable.size());
    for (const auto& [chip, header] : headers) {
        ASSERT_NE(FindChipByName(chip), nullptr) << chip;
        const Datasheet* sheet = FindDatasheet(chip);
        ASSERT_NE(sheet, nullptr) << chip;
        const HeaderFacts facts = Facts(header);
        EXPECT_EQ(sheet->FlashPageWords * 2, facts.SpmPageSize) << chip;
        EXPECT_EQ(sheet->EepromPageBytes, facts.E2PageSize) << chip;
        EXPECT_EQ(sheet->EesaveFuse, facts.EesaveFuse) << chip;
        if (facts.EesaveFuse >= 0) {
            EXPECT_EQ(sheet->EesaveBit, facts.EesaveBit) << chip;
        }
        // The chip table's pages are the real ones or halves of them, never bigger.
        const int tablePage = FindChipByName(chip)->PageSize;
        // Sizes of 0 and 1 mean no real page to compare, and 0 would also divide by zero below.
        // For a real page of 256 bytes, 128 passes, while 512 leaves a remainder of 256 and fails.
        if (tablePage > 1) {
            EXPECT_EQ(facts.SpmPageSize % tablePage, 0) << chip;
        }
    }
}

}  // namespace
}  // namespace ostra::sim
