/*
 * Writes catalogs and their firmware files into a temporary folder, runs CheckCatalog on them and
 * compares the problems it lists. A test first places the files it needs, then passes the
 * catalog's lines to CatalogFolder::Check, which remembers them so that LineOf can work out the
 * expected line numbers afterwards. ExpectProblems compares section, key, line and part of the
 * message, in order, so an extra problem fails a test just as a lost one does. The tests cover
 * single faults, digests, paths, serial number layouts and line counting.
 */
#include "programming/CatalogCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileDigest.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::TempDir;
using test::WriteFileText;
using ::testing::HasSubstr;

// A binary firmware of some code-like bytes with a version text near its end.
std::string FirmwareWithText(std::size_t size, const std::string& text) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Values run from 0x30 to 0x6F, so the filler is printable and holds no zero byte.
        bytes[i] = static_cast<char>(0x30 + (i * 7) % 64);
    }
    // Overwrites as many bytes as it inserts, so the size stays the same. In 256 bytes the nine
    // characters of "GOD-V 1.0" start at 256 - 9 - 40 = 207, followed by a zero and 39 bytes of
    // filler. The size must be at least the text's length plus 40, or the unsigned position wraps
    // and replace throws.
    bytes.replace(size - text.size() - 40, text.size() + 1, text + '\0');
    return bytes;
}

// A catalog in a fresh folder with its Firmware and Images folders.
class CatalogFolder {
  public:
    CatalogFolder() {
        std::filesystem::create_directory(dir_ / "Firmware");
        std::filesystem::create_directory(dir_ / "Images");
    }

    void Firmware(const std::string& name, const std::string& bytes) const {
        WriteFileText(dir_ / "Firmware" / name, bytes);
    }
    void Picture(const std::string& name) const {
        // Only the eight-byte PNG signature is real, which is enough here: an item using such a
        // picture is expected to give no problem.
        WriteFileText(dir_ / "Images" / name, "\x89PNG\r\n\x1a\n picture");
    }
    // Puts a file next to the Firmware and Images folders, where a value starting with "../"
    // reaches it.
    void Beside(const std::string& name, const std::string& bytes) const {
        WriteFileText(dir_ / name, bytes);
    }

    // Writes the catalog's lines and checks it.
    CatalogCheck Check(const std::vector<std::string>& lines) {
        // Kept for LineOf, which therefore gives useful answers only after Check.
        lines_ = lines;
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        WriteFileText(Path(), text);
        return CheckCatalog(Path());
    }

    // The line of the first line reading text after the line reading after, counted from 1.
    int LineOf(const std::string& text, const std::string& after = "") const {
        std::size_t i = 0;
        if (!after.empty()) {
            while (i < lines_.size() && lines_[i] != after) {
                ++i;
            }
        }
        while (i < lines_.size() && lines_[i] != text) {
            ++i;
        }
        return i < lines_.size() ? static_cast<int>(i) + 1 : -1;
    }

    std::string Path() const { return (dir_ / "ostra.INI").string(); }
    std::string FirmwarePath(const std::string& name) const {
        // Joined as text with forward slashes, because it is compared with paths inside messages;
        // on Windows, joining with the path operator would put backslashes there.
        return dir_.path().string() + "/Firmware/" + name;
    }

  private:
    TempDir dir_;
    std::vector<std::string> lines_;
};

struct Expected {
    std::string Section;
    std::string Key;
    int Line;
    // Only a part of the message, so the wording around it may change.
    std::string Says;
};

void ExpectProblems(const CatalogCheck& check, const std::vector<Expected>& expected) {
    // The assertion leaves this function on a wrong count, before the loop could index past the
    // end. The lambda runs only on failure and prints the problems found, which shows at once what
    // is extra or lacking.
    ASSERT_EQ(check.Problems.size(), expected.size()) << [&] {
        std::string all;
        for (const CatalogProblem& p : check.Problems) {
            all +=
                std::to_string(p.Line) + " [" + p.Section + "] " + p.Key + ": " + p.Message + "\n";
        }
        return all;
    }();
    // Compared index by index, so the order counts: expected problems stand in the order of the
    // catalog's lines.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CatalogProblem& problem = check.Problems[i];
        EXPECT_EQ(problem.Section, expected[i].Section) << i;
        EXPECT_EQ(problem.Key, expected[i].Key) << i;
        EXPECT_EQ(problem.Line, expected[i].Line) << i << " " << problem.Message;
        EXPECT_THAT(problem.Message, HasSubstr(expected[i].Says)) << i;
    }
}

TEST(CatalogCheckTest, a_catalog_with_one_of_each_fault_lists_each_once_at_its_line) {
    CatalogFolder folder;
    const std::string good = FirmwareWithText(256, "GOD-V 1.0");
    folder.Firmware("good.bin", good);
    // The second record's bytes 02, 00, 10, 00, AA and BB add up to 0x177, so the right checksum
    // would be 0x89 and 8A is wrong. The end record stands before it, which shows that checking
    // goes on past an end record.
    folder.Firmware("bad.hex", ":00000001FF\r\n:02001000AABB8A\r\n");
    // A valid file with nothing but an end record, so the fault is the lack of data and not the
    // format.
    folder.Firmware("empty.hex", ":00000001FF\r\n");
    // 9000 bytes are too many for the ATmega8's 8192 but fit the ATmega644P, so just one of the
    // item's two variants is at fault.
    folder.Firmware("large.bin", FirmwareWithText(9000, "BIG-V 1.0"));
    // These files exist, so that the items naming them can be faulted only for leaving their
    // folders, not for a file that is not there.
    folder.Beside("outside.bin", good);
    folder.Beside("outside.png", "picture");
    folder.Picture("good.png");
    const std::string goodSha = Sha256Text(good);
    // A well-formed digest of other content, which keeps a mismatch apart from a digest of the
    // wrong length.
    const std::string otherSha = Sha256Text("another release");

    const CatalogCheck check = folder.Check({
        "; notes before the first section are never read, and no fault",
        "[VERSION]",
        "Info_1=Switch the device off first.",
        "[ITEM_1]",
        "NAME=Missing firmware",
        "Firmware=missing.hex",
        "Processor_1=ATmega644P",
        "[ITEM_2]",
        "NAME=Bad checksum",
        "Firmware=bad.hex",
        "Processor_1=ATmega644P",
        "[ITEM_3]",
        "NAME=No data",
        "Firmware=empty.hex",
        "Processor_1=ATmega644P",
        "[ITEM_4]",
        "NAME=Too large for one variant",
        "Firmware=large.bin",
        "Version=BIG-V",
        "Processor_1=ATmega8",
        "Processor_2=ATmega644P",
        "[ITEM_5]",
        "NAME=Unknown chip",
        "Firmware=good.bin",
        "Processor_1=ATmega999",
        "[ITEM_6]",
        "NAME=Texts that are no byte",
        "Firmware=good.bin",
        "Processor_1=ATmega644P",
        "Fuse_Lo_1=E2",
        "Fuse_Hi_1=0x1D9",
        "Fuse_Ex_1=0xFD",
        "Speed_1=70000",
        "[ITEM_7]",
        "NAME=Version text not in the file",
        "Firmware=good.bin",
        "Version=XYZ-V",
        "Processor_1=ATmega644P",
        "[ITEM_8]",
        "NAME=Bootloader text not in the file",
        "Firmware=good.bin",
        "Version=GOD+V",
        "Processor_1=ATmega644P",
        "[ITEM_04]",
        "NAME=Leading zero",
        "[ITEM_100]",
        "NAME=Beyond the last item",
        "[ITEM_9]",
        "Firmware=good.bin",
        // No ITEM_10: gaps in the numbering are no fault.
        "[ITEM_11]",
        "NAME=Homepage that is no web address",
        "Firmware=good.bin",
        "Homepage=file:///etc/passwd",
        "Processor_1=ATmega644P",
        "[ITEM_12]",
        "NAME=Files out of their folders",
        "Firmware=../outside.bin",
        "Image=../outside.png",
        "Processor_1=ATmega644P",
        "[ITEM_13]",
        "NAME=Missing picture",
        "Firmware=good.bin",
        "Image=missing.png",
        "Processor_1=ATmega644P",
        "[ITEM_14]",
        "NAME=Digest of another file",
        "Firmware=good.bin",
        "SHA256=" + otherSha,
        "Processor_1=ATmega644P",
        "[ITEM_15]",
        "NAME=Digest cut short",
        "Firmware=good.bin",
        "SHA256=" + goodSha.substr(0, 40),
        "Processor_1=ATmega644P",
        "[ITEM_16]",
        "NAME=A key twice",
        "Firmware=good.bin",
        "Processor_1=ATmega644P",
        "Fuse_Hi_1=0xD9",
        "fuse_hi_1=0xD8",
        "[ITEM_17]",
        "NAME=Everything right",
        "GROUP=Production",
        "Version=GOD-V",
        "Firmware=good.bin",
        "SHA256=" + goodSha,
        "Image=good.png",
        "Homepage=HTTPS://example.com/right",
        "Processor_1=atmega644p",
        "Fuse_Lo_1=$E2",
        "Speed_1=50",
        "[ITEM_5]",
        "NAME=Never shown",
    });

    // Items 1 to 8 and 11 to 17 make 15. ITEM_9 has no NAME, and [ITEM_04], [ITEM_100] and the
    // second [ITEM_5] are never read as items.
    EXPECT_EQ(check.Items, 15);
    const auto at = [&](const std::string& text, const std::string& after) {
        return folder.LineOf(text, after);
    };
    // A repeated key or section is reported at its later line, and the message names the earlier
    // line, the one that is read. Keys match without regard to case, so fuse_hi_1 repeats
    // Fuse_Hi_1 and is shown as spelled in the catalog. In ITEM_8 the plus sign of 'GOD+V' stands
    // for a bootloader text, which is searched for as 'GOD*V'.
    ExpectProblems(
        check,
        {
            {"ITEM_1", "Firmware", at("Firmware=missing.hex", "[ITEM_1]"),
             folder.FirmwarePath("missing.hex") +
                 " does not exist: the item is listed under \"File Not Found\""},
            {"ITEM_2", "Firmware", at("Firmware=bad.hex", "[ITEM_2]"),
             folder.FirmwarePath("bad.hex") + " line 2: bad checksum"},
            {"ITEM_3", "Firmware", at("Firmware=empty.hex", "[ITEM_3]"),
             folder.FirmwarePath("empty.hex") + " holds no firmware data"},
            {"ITEM_4", "Processor_1", at("Processor_1=ATmega8", "[ITEM_4]"),
             "is 9000 bytes, the ATmega8 holds 8192"},
            {"ITEM_5", "Processor_1", at("Processor_1=ATmega999", "[ITEM_5]"),
             "'ATmega999' is not a chip of the chip table"},
            {"ITEM_6", "Fuse_Lo_1", at("Fuse_Lo_1=E2", "[ITEM_6]"), "Lo fuse 'E2' is not a number"},
            {"ITEM_6", "Fuse_Hi_1", at("Fuse_Hi_1=0x1D9", "[ITEM_6]"),
             "Hi fuse '0x1D9' is out of range"},
            {"ITEM_6", "Speed_1", at("Speed_1=70000", "[ITEM_6]"),
             "timing value '70000' is out of range"},
            {"ITEM_7", "Version", at("Version=XYZ-V", "[ITEM_7]"),
             "'XYZ-V' finds no version text in " + folder.FirmwarePath("good.bin")},
            {"ITEM_8", "Version", at("Version=GOD+V", "[ITEM_8]"),
             "'GOD+V' finds no bootloader version text ('GOD*V')"},
            {"ITEM_04", "", at("[ITEM_04]", ""), "[ITEM_04] is never read"},
            {"ITEM_100", "", at("[ITEM_100]", ""), "[ITEM_100] is never read"},
            {"ITEM_9", "", at("[ITEM_9]", ""), "has no NAME: the program never shows it"},
            {"ITEM_11", "Homepage", at("Homepage=file:///etc/passwd", "[ITEM_11]"),
             "'file:///etc/passwd' is not an http:// or https:// address"},
            {"ITEM_12", "Firmware", at("Firmware=../outside.bin", "[ITEM_12]"),
             "'../outside.bin' leads out of the Firmware folder"},
            {"ITEM_12", "Image", at("Image=../outside.png", "[ITEM_12]"),
             "'../outside.png' leads out of the Images folder"},
            {"ITEM_13", "Image", at("Image=missing.png", "[ITEM_13]"),
             "missing.png does not exist: the info panel shows \"No Image available\""},
            {"ITEM_14", "SHA256", at("SHA256=" + otherSha, "[ITEM_14]"),
             "does not match " + folder.FirmwarePath("good.bin") + ", whose SHA-256 is " + goodSha},
            {"ITEM_15", "SHA256", at("SHA256=" + goodSha.substr(0, 40), "[ITEM_15]"),
             "is not 64 hexadecimal digits"},
            {"ITEM_16", "fuse_hi_1", at("fuse_hi_1=0xD8", "[ITEM_16]"),
             "again: only the line " + std::to_string(at("Fuse_Hi_1=0xD9", "[ITEM_16]")) +
                 " is read"},
            {"ITEM_5", "", at("[ITEM_5]", "[ITEM_17]"),
             "section [ITEM_5] again: only the one on line " + std::to_string(at("[ITEM_5]", "")) +
                 " is read"},
        });
}

TEST(CatalogCheckTest, lists_every_items_firmware_with_its_digest_and_the_catalogs) {
    CatalogFolder folder;
    const std::string good = FirmwareWithText(256, "GOD-V 1.0");
    folder.Firmware("good.bin", good);
    const CatalogCheck check = folder.Check({
        "[ITEM_2]",
        "NAME=Without digest",
        "Firmware=good.bin",
        "[ITEM_3]",
        "NAME=Missing file",
        "Firmware=gone.bin",
        "SHA256=" + std::string(64, 'A'),
        "[ITEM_4]",
        "NAME=No firmware named",
    });
    // ITEM_4 names no firmware and gets no entry, while ITEM_3 gets one although its file does not
    // exist.
    ASSERT_EQ(check.Firmware.size(), 2u);
    EXPECT_EQ(check.Firmware[0].Item, 2);
    EXPECT_EQ(check.Firmware[0].File, folder.FirmwarePath("good.bin"));
    EXPECT_EQ(check.Firmware[0].Sha256, Sha256Text(good));
    // An empty text means that the catalog gives no digest for the item.
    EXPECT_EQ(check.Firmware[0].CatalogSha256, "");
    EXPECT_EQ(check.Firmware[1].Item, 3);
    // Without a readable file there is no digest to compute, which is kept apart from an empty
    // one; the catalog's own digest is still passed on.
    EXPECT_EQ(check.Firmware[1].Sha256, std::nullopt);
    EXPECT_EQ(check.Firmware[1].CatalogSha256, std::string(64, 'A'));
    // A file that cannot be read is one problem, not a second one for its digest.
    ExpectProblems(check, {{"ITEM_3", "Firmware", 6, "gone.bin does not exist"},
                           {"ITEM_4", "Firmware", 8, "no firmware file named"}});
}

TEST(CatalogCheckTest, a_file_value_leads_out_only_when_it_climbs_above_its_folder) {
    // What counts is the depth reached on the way. "sub/../../a.bin" goes to 1, 0 and then -1, so
    // it leads out, while "sub/../a.bin" stops at 0. Backslashes separate folders as well, and
    // dots inside a name, as in "a..b.bin" or "..x", do not climb.
    const std::pair<std::string, bool> cases[] = {
        {"../a.bin", true},      {"..\\a.bin", true},      {"sub/../../a.bin", true},
        {"sub/../a.bin", false}, {"./a.bin", false},       {"sub\\a.bin", false},
        {"a..b.bin", false},     {"sub/..x/a.bin", false},
    };
    for (const auto& [value, leadsOut] : cases) {
        CatalogFolder folder;
        const CatalogCheck check = folder.Check({"[ITEM_1]", "NAME=Board", "Image=" + value});
        bool listed = false;
        // These small catalogs have other problems too, such as no firmware named, so only the
        // message about leading out is looked for.
        for (const CatalogProblem& problem : check.Problems) {
            listed = listed || problem.Message.find("leads out") != std::string::npos;
        }
        EXPECT_EQ(listed, leadsOut) << value;
    }
}

TEST(CatalogCheckTest, a_catalog_without_items_is_listed_as_such) {
    CatalogFolder folder;
    const CatalogCheck check = folder.Check({"[VERSION]", "Info_1=Nothing to program here."});
    EXPECT_EQ(check.Items, 0);
    ExpectProblems(check, {{"", "", 0, "no item has a NAME"}});
}

TEST(CatalogCheckTest, reports_serial_layouts_that_no_run_could_use) {
    CatalogFolder folder;
    folder.Firmware("good.bin", FirmwareWithText(256, "GOD-V 1.0"));
    // Builds the ten lines of an item with a binary serial number starting at 1000. The arguments
    // vary what the cases need, and more adds the processors and further keys at the end.
    const auto item = [](int n, const std::string& counter, const std::string& store,
                         const std::string& address, const std::string& size,
                         const std::string& last, std::vector<std::string> more) {
        std::vector<std::string> lines = {"[ITEM_" + std::to_string(n) + "]",
                                          "NAME=Board " + std::to_string(n),
                                          "Firmware=good.bin",
                                          "Serial_Counter=" + counter,
                                          "Serial_Store=" + store,
                                          "Serial_Address=" + address,
                                          "Serial_Format=binary",
                                          "Serial_Size=" + size,
                                          "Serial_First=1000",
                                          "Serial_Last=" + last};
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    std::vector<std::string> lines;
    const auto add = [&](const std::vector<std::string>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
    };
    // Free of faults, and the reference for the series amp: later items of that series are
    // compared with its range and store.
    add(item(1, "amp", "bench-1", "0x10", "4", "1999", {"Processor_1=ATmega644P"}));
    add(item(2, "amp", "bench-1", "0x10", "7", "1999", {"Processor_1=ATmega48"}));
    // 0x100 to 0x105: outside the ATmega48's 256 bytes, inside the ATmega644P's 2048.
    add(item(3, "tuner", "bench-1", "0x100", "4", "1999",
             {"Processor_1=ATmega48", "Processor_2=ATmega644P", "Processor_3=ATmega999"}));
    // The layout takes two bytes more than its Serial_Size of 4, so from 0x1E it reaches 0x1E + 5
    // = 0x23 and crosses the boundary at 0x20.
    add(item(4, "display", "bench-1", "0x1E", "4", "1999", {"Processor_1=ATmega644P"}));
    // Differs from ITEM_1 in both the last number and the store, and gets one problem that names
    // the two differences. Its address 0x20 starts a block, so the layout itself fits.
    add(item(5, "amp", "bench-2", "0x20", "4", "2999", {"Processor_1=ATmega644P"}));
    // Shares the series with ITEM_1 but has another address, size and check. No problem is
    // expected, since items of a series must agree on range and store, not on the layout.
    add(item(6, "amp", "bench-1", "0x40", "2", "1999",
             {"Processor_1=ATmega644P", "Serial_Check=none"}));
    // The lowest bit of a MAC address's first byte marks a group address, and 0x01 has it set. The
    // range is no fault: a three-byte prefix leaves three bytes, up to 0xFFFFFF.
    add({"[ITEM_7]", "NAME=Board 7", "Firmware=good.bin", "Processor_1=ATmega644P",
         "Serial_Counter=mac", "Serial_Store=bench-1", "Serial_Address=0", "Serial_Format=mac",
         "Serial_Size=6", "Serial_First=1", "Serial_Last=0xFFFFFF", "Mac_Prefix=01:1A:2B"});
    // An item without any serial key is left alone by the layout checks.
    add({"[ITEM_8]", "NAME=No layout", "Firmware=good.bin", "Processor_1=ATmega48"});
    const CatalogCheck check = folder.Check(lines);

    const auto at = [&](const std::string& text, const std::string& after) {
        return folder.LineOf(text, after);
    };
    // Items 1, 6 and 8 are absent because they are right. ITEM_3 is faulted for the ATmega48
    // although its ATmega644P has room, so a layout must fit each known chip of the item; the
    // unknown third chip gives its own problem and no second one about the layout.
    ExpectProblems(
        check,
        {
            {"ITEM_2", "Serial_Size", at("Serial_Size=7", "[ITEM_2]"), "7 is not 1 to 6 bytes"},
            {"ITEM_3", "Serial_Address", at("Serial_Address=0x100", "[ITEM_3]"),
             "ATmega48 (Processor_1): the layout's bytes 0x100 to 0x105 lie outside an EEPROM of "
             "256 bytes"},
            {"ITEM_3", "Processor_3", at("Processor_3=ATmega999", "[ITEM_3]"),
             "'ATmega999' is not a chip of the chip table"},
            {"ITEM_4", "Serial_Address", at("Serial_Address=0x1E", "[ITEM_4]"),
             "the layout's bytes 0x1E to 0x23 cross the 32-byte block boundary at 0x20"},
            {"ITEM_5", "Serial_Counter", at("Serial_Counter=amp", "[ITEM_5]"),
             "series amp is also ITEM_1's, which gives it another range or store: Serial_Last "
             "2999 (ITEM_1: 1999), Serial_Store bench-2 (ITEM_1: bench-1)"},
            {"ITEM_7", "Mac_Prefix", at("Mac_Prefix=01:1A:2B", "[ITEM_7]"),
             "'01:1A:2B' is a group (multicast) address"},
        });
}

TEST(CatalogCheckTest, a_serial_key_missing_is_reported_at_its_items_section) {
    CatalogFolder folder;
    folder.Firmware("good.bin", FirmwareWithText(256, "GOD-V 1.0"));
    const CatalogCheck check = folder.Check({"[ITEM_1]", "NAME=Board", "Firmware=good.bin",
                                             "Processor_1=ATmega644P", "Serial_Counter=amp"});
    ExpectProblems(check, {{"ITEM_1", "Serial_Store", 1, "missing: a serial layout needs"}});
}

TEST(CatalogCheckTest, line_numbers_count_every_kind_of_line_end_once) {
    CatalogFolder folder;
    folder.Firmware("good.bin", FirmwareWithText(256, "GOD-V 1.0"));
    // Blank lines, a lone CR and a lone LF between the lines.
    WriteFileText(folder.Path(),
                  "[ITEM_1]\r\n\r\nNAME=Board\rFirmware=good.bin\n\n[ITEM_1]\r\nNAME=x\r\n");
    const CatalogCheck check = CheckCatalog(folder.Path());
    ExpectProblems(check, {{"ITEM_1", "", 6, "again: only the one on line 1 is read"}});
}

}  // namespace
}  // namespace ostra
