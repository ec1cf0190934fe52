// The installed version, read from the simulated chip on both paths: the blocks where the file
// keeps its text, and the whole flash when those do not hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "programming/InstalledVersion.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::SimOpener;
using test::TempDir;

// 6144 is 0x1800, which leaves 64 bytes from 0x17C0 to the end: room for kApp's 24 characters and
// its terminating zero.
constexpr std::size_t kCodeSize = 6144;

// Code-like bytes with texts put in at fixed addresses, as a firmware image holds them.
struct Image {
    std::vector<uint8_t> Bytes;

    // The same seed gives the same bytes. A chip image made with the file's seed 1 therefore
    // differs from the file only in the texts put in, while seeds 2 and 3 give other code around
    // them.
    explicit Image(uint32_t seed, std::size_t size = kCodeSize) : Bytes(size) {
        uint32_t state = seed;
        for (uint8_t& byte : Bytes) {
            // The unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run
            // and platform.
            state = state * 1103515245u + 12345u;
            byte = static_cast<uint8_t>((state >> 16) % 0x7F);  // never a version text by chance
        }
    }
    // Returns the image itself so that texts can be chained. Called on a temporary, the result has
    // to be copied within the same statement, as the uses below do.
    Image& Put(std::size_t at, const std::string& text) {
        // Grows the image when the text and its zero do not fit, filling the gap with 0xFF like
        // erased flash. The 69-character text at 0x17C0 needs 6080 + 70 = 6150 bytes, six more
        // than the default size.
        if (Bytes.size() < at + text.size() + 1) {
            Bytes.resize(at + text.size() + 1, 0xFF);
        }
        // The extra byte copies the terminating zero, so that the code bytes after the text do not
        // run on into it.
        std::memcpy(&Bytes[at], text.c_str(), text.size() + 1);
        return *this;
    }
};

struct InstalledCase {
    const char* Name;
    // With "-" the application text is expected alone; with "+" the bootloader text, marked "*",
    // is looked for too and joined to it.
    std::string Pattern;
    Image File;  // the item's firmware file
    Image Chip;  // what the chip's flash holds
    bool FilePresent;
    // The way the read is expected to take: the file's blocks alone, or the whole flash.
    FlashReadPath Path;
    InstalledVerdict Verdict;
    std::string Installed;
};

// GoogleTest finds this by the type's namespace and prints the case's name in a failure instead of
// the struct's raw bytes.
void PrintTo(const InstalledCase& c, std::ostream* os) {
    *os << c.Name;
}

const std::string kApp = "K71-V 2.4.1 (2024-05-14)";
const std::string kOldApp = "K71-V 2.3.9 (2023-11-02)";
const std::string kBoot = "K71*V 1.2 boot";

std::vector<InstalledCase> Cases() {
    // Both images share seed 1 and the application text, so this one, put on the chip, also serves
    // as a board that lacks only the bootloader.
    const Image file = Image(1).Put(0x17C0, kApp);
    const Image withBoot = Image(1).Put(0x17C0, kApp).Put(0xF3D0, kBoot);
    return {
        {"same_firmware_is_found_in_its_block", "K71-V", file, file, true, FlashReadPath::kFastPath,
         InstalledVerdict::kUpToDate, kApp},
        {"an_older_version_in_the_same_place", "K71-V", file, Image(1).Put(0x17C0, kOldApp), true,
         FlashReadPath::kFastPath, InstalledVerdict::kUpdateAvailable, kOldApp},
        {"a_moved_text_forces_the_full_read", "K71-V", file, Image(2, 8000).Put(0x1E00, kApp), true,
         FlashReadPath::kFullRead, InstalledVerdict::kUpToDate, kApp},
        {"an_older_version_elsewhere_is_found_by_the_full_read", "K71-V", file,
         Image(2).Put(0x0400, kOldApp), true, FlashReadPath::kFullRead,
         InstalledVerdict::kUpdateAvailable, kOldApp},
        {"a_board_with_another_firmware_is_not_recognised", "K71-V", file,
         Image(3).Put(0x17C0, "RT2-V 3.0.2"), true, FlashReadPath::kFullRead,
         InstalledVerdict::kNotRecognised, ""},
        {"a_blank_chip_is_not_recognised", "K71-V", file, Image(0, 0), true,
         FlashReadPath::kFullRead, InstalledVerdict::kNotRecognised, ""},
        // The highest fitting text wins on the chip as in a file.
        {"of_two_texts_on_the_chip_the_higher_one_counts", "K71-V", file,
         Image(2).Put(0x0100, kApp).Put(0x3000, kOldApp), true, FlashReadPath::kFullRead,
         InstalledVerdict::kUpdateAvailable, kOldApp},
        {"a_longer_text_is_read_on_past_the_files_blocks", "K71-V", file,
         Image(1).Put(0x17C0, kApp + " with a much longer tail than the file's text"), true,
         FlashReadPath::kFastPath, InstalledVerdict::kUpdateAvailable,
         kApp + " with a much longer tail than the file's text"},
        {"application_and_bootloader_both_in_place", "K71+V", withBoot, withBoot, true,
         FlashReadPath::kFastPath, InstalledVerdict::kUpToDate,
         kApp + ", Bootloader Version: " + kBoot},
        {"an_older_bootloader_in_place_is_an_update", "K71+V", withBoot,
         Image(1).Put(0x17C0, kApp).Put(0xF3D0, "K71*V 1.1 boot"), true, FlashReadPath::kFastPath,
         InstalledVerdict::kUpdateAvailable, kApp + ", Bootloader Version: K71*V 1.1 boot"},
        {"a_missing_bootloader_forces_the_full_read", "K71+V", withBoot, file, true,
         FlashReadPath::kFullRead, InstalledVerdict::kUpdateAvailable,
         kApp + ", Bootloader Version: "},
        {"without_a_firmware_file_the_whole_flash_is_searched", "K71-V", file, file, false,
         FlashReadPath::kFullRead, InstalledVerdict::kNoFirmwareFile, kApp},
    };
}

class InstalledVersionTest : public ::testing::TestWithParam<InstalledCase> {
  protected:
    TempDir dir;
    SimOpener ports{"ATmega644P"};
};

TEST_P(InstalledVersionTest, reads_the_chips_text_and_compares_it_with_the_files) {
    const InstalledCase& c = GetParam();
    const std::string fileName = (dir / "firmware.bin").string();
    // Without the file, its name is still passed on, so the job itself has to cope with a path
    // that leads nowhere.
    if (c.FilePresent) {
        test::WriteFileText(fileName, std::string(c.File.Bytes.begin(), c.File.Bytes.end()));
    }
    std::vector<uint8_t>& flash = ports.Target().Flash();
    // Overwrites just the image's length and leaves the rest of the flash as the simulator set it
    // up. The empty image of the blank chip case changes nothing.
    std::copy(c.Chip.Bytes.begin(), c.Chip.Bytes.end(), flash.begin());

    const InstalledVersion result = ReadInstalledVersion(ports, {"SIM", fileName, c.Pattern});

    EXPECT_EQ(result.Chip, "ATmega644P");
    EXPECT_EQ(result.Installed, c.Installed);
    // Comparing the texts makes a failure show words, where the enum values would print as
    // numbers.
    EXPECT_EQ(VerdictText(result.Verdict), VerdictText(c.Verdict));
    EXPECT_EQ(ReadPathText(result.Path), ReadPathText(c.Path));
    // The reads that went over the line are the ones reported; the target is released.
    const std::string& commands = ports.Log().Commands();
    // One R in the log stands for a block of 32 bytes, so a full read of 65536 bytes takes 2048 of
    // them.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 'R') * 32, result.BytesRead);
    EXPECT_EQ(commands.back(), 'D');
    EXPECT_EQ(commands.find_first_of("WSw"), std::string::npos) << "nothing is written";
    if (c.Path == FlashReadPath::kFastPath) {
        // Four blocks suffice for the cases here. kApp starts on a block boundary and fits in one
        // block, the bootloader text at 0xF3D0 lies within another, and the 69-character text
        // reaches into a third block.
        EXPECT_LE(result.BytesRead, 4 * 32);
    } else {
        // The blocks the fast path tried are not read a second time.
        EXPECT_EQ(result.BytesRead, 65536);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and no duplicates, so a
// new case needs a Name that keeps to that.
INSTANTIATE_TEST_SUITE_P(Cases, InstalledVersionTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(InstalledVersionFileTest, the_available_text_is_the_files_as_the_info_panel_shows_it) {
    TempDir dir;
    SimOpener ports;
    // The table above checks the chip's side of the text; here file and chip hold the same image,
    // so Available and Installed have to agree to the character.
    const Image file = Image(1).Put(0x17C0, kApp).Put(0xF3D0, kBoot);
    test::WriteFileText(dir / "fw.bin", std::string(file.Bytes.begin(), file.Bytes.end()));
    std::copy(file.Bytes.begin(), file.Bytes.end(), ports.Target().Flash().begin());

    const InstalledVersion result =
        ReadInstalledVersion(ports, {"SIM", (dir / "fw.bin").string(), "K71+V"});
    EXPECT_EQ(result.Available, kApp + ", Bootloader Version: " + kBoot);
    EXPECT_EQ(result.Installed, kApp + ", Bootloader Version: " + kBoot);
    EXPECT_EQ(result.Verdict, InstalledVerdict::kUpToDate);
}

TEST(InstalledVersionFileTest, a_file_that_does_not_load_leaves_nothing_to_compare_with) {
    TempDir dir;
    SimOpener ports;
    // The bytes before the checksum add up to 0x177, which calls for 0x89.
    test::WriteFileText(dir / "bad.hex", ":02001000AABB88\n");  // checksum one off
    // The chip's text is still readable, so Installed must be filled even though there is nothing
    // to compare it with.
    const Image chip = Image(1).Put(0x17C0, kApp);
    std::copy(chip.Bytes.begin(), chip.Bytes.end(), ports.Target().Flash().begin());

    const InstalledVersion result =
        ReadInstalledVersion(ports, {"SIM", (dir / "bad.hex").string(), "K71-V"});
    EXPECT_EQ(result.Verdict, InstalledVerdict::kNoFirmwareFile);
    EXPECT_EQ(result.Available, "");
    EXPECT_EQ(result.Installed, kApp);
}

struct StopAt {
    ProgressPhase Phase;
    // Counts the reports of other phases as well, so a count of 1 means that the very first report
    // already asked for the stop.
    int Reports = 0;
    // Static because the job takes a plain function pointer; the object comes back through self
    // and has to outlive the job. Returning true asks for the stop.
    static bool Report(void* self, int32_t, int32_t, ProgressPhase phase) {
        auto& stop = *static_cast<StopAt*>(self);
        ++stop.Reports;
        return phase == stop.Phase;
    }
};

TEST(InstalledVersionAbortTest, a_stop_asked_for_during_the_full_read_ends_it_with_code_14) {
    SimOpener ports;
    StopAt stop{kFlashReadRunning};
    // The file does not exist, so there are no blocks of its text to try first and the job goes
    // straight to the full read.
    const int32_t code = test::LinkErrorCodeOf([&] {
        ReadInstalledVersion(ports, {"SIM", "/nonexistent/fw.hex", "K71-V"},
                             {{}, {&StopAt::Report, &stop}, {}});
    });
    EXPECT_EQ(code, kAborted);
    EXPECT_EQ(stop.Reports, 1);
    const std::string& commands = ports.Log().Commands();
    // The stop takes effect before the first block is requested, and the port is closed although
    // the job ended with an error.
    EXPECT_EQ(commands.find('R'), std::string::npos);
    EXPECT_FALSE(ports.PortOpen());
}

TEST(InstalledVersionReportTest, the_chip_is_named_before_the_flash_is_read) {
    SimOpener ports{"ATmega8"};
    std::string named;
    // A value the count cannot reach by chance: if the callback were not called, the check for 0
    // below would fail.
    std::size_t readsBeforeNaming = 99;
    ChipJobReport report;
    // Counts the read commands at the moment of the call, since the log goes on growing once the
    // job continues.
    report.ChipIdentified = [&](const std::string& chip) {
        named = chip;
        const std::string& commands = ports.Log().Commands();
        readsBeforeNaming =
            static_cast<std::size_t>(std::count(commands.begin(), commands.end(), 'R'));
    };
    ReadInstalledVersion(ports, {"SIM", "", "K71-V"}, report);
    EXPECT_EQ(named, "ATmega8");
    EXPECT_EQ(readsBeforeNaming, 0u);
}

TEST(InstalledVersionReportTest, a_silent_programmer_is_a_link_error) {
    SimOpener ports;
    ports.Programmer->Fault().Silent = true;
    // Silence has to surface as an error code, not as a chip whose firmware is not recognised.
    EXPECT_EQ(test::LinkErrorCodeOf([&] {
                  ReadInstalledVersion(ports, {"SIM", "", "K71-V"});
              }),
              kNotConnected);
}

}  // namespace
}  // namespace ostra
