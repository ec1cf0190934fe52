/*
 * Checks a catalog the way the program would use it and collects the problems instead of ending at
 * the first. A pass over the sections comes first; then each item with a NAME has its firmware
 * loaded, and that one load feeds the digest, version and chip size checks. Findings carry a line
 * number and are sorted by it at the end. The map of series lives across items, since a clash
 * shows only between two of them.
 */
#include "programming/CatalogCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogReader.h"
#include "catalog/ChipVariant.h"
#include "catalog/ItemInfo.h"
#include "catalog/ItemTree.h"
#include "catalog/SerialLayout.h"
#include "platform/FileDigest.h"
#include "platform/FirmwareFile.h"
#include "platform/Utf8Path.h"
#include "programmer/AsciiText.h"
#include "programmer/ChipTable.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/IntelHexParser.h"
#include "programmer/RavaRava.h"
#include "programming/CheckedFirmware.h"
#include "programming/RunChecks.h"
#include "programming/VersionSearch.h"

namespace ostra {

namespace {

using catalog::CatalogReader;
using catalog::IniDocument;

// What a file value names when no regular file is there.
std::string NoFileText(const std::string& path) {
    // With an error code exists does not throw; a path that cannot be examined is reported as not
    // existing.
    std::error_code error;
    return path + (std::filesystem::exists(PathFromUtf8(path), error) ? " is not a file"
                                                                      : " does not exist");
}

// Folds only a to z, whatever the locale, so the bytes of UTF-8 characters outside ASCII pass
// through unchanged.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The item number a section name stands for, as the program spells it: ITEM_ and 1 to 99 without
// leading zeros, in any case. 0 for every other name.
int ItemNumberOf(const std::string& sectionName) {
    // Compares with each spelled-out name rather than parsing digits, so item_7 gives 7 while
    // ITEM_07 and ITEM_100 give 0.
    for (int n = 1; n <= catalog::kMaxItems; ++n) {
        if (EqualsIgnoringAsciiCase(sectionName, catalog::ItemSection(n))) {
            return n;
        }
    }
    return 0;
}

// Whether a file value climbs above the folder it is relative to, e.g. "../x" or "a/../../x";
// "\" separates folders as well.
bool LeadsOutOfFolder(const std::string& value) {
    // Counts the folders below the start. Falling under zero at one part is enough, even if later
    // parts come back: a/../../x goes 1, 0, -1 and leads out, a/../x goes 1, 0, 1 and does not.
    int depth = 0;
    std::size_t start = 0;
    while (start <= value.size()) {
        // Without a further separator the end is cut to the size; start then passes the size and
        // the loop ends. Empty parts, as in a//b, do not count as folders.
        const std::size_t end = std::min(value.find_first_of("/\\", start), value.size());
        const std::string_view part(value.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

bool IsWebAddress(const std::string& text) {
    const auto startsWith = [&](std::string_view scheme) {
        return text.size() > scheme.size() &&
               EqualsIgnoringAsciiCase(std::string_view(text).substr(0, scheme.size()), scheme);
    };
    return startsWith("http://") || startsWith("https://");
}

// What the program would make of one item's firmware file.
struct LoadedFirmware {
    // Empty when the item names no firmware; set even if the file turns out to be missing.
    std::string Path;
    std::optional<std::string> Bytes;  // none: the file is missing or cannot be read
    std::vector<uint8_t> Image;        // empty unless the file loaded with data
    // The loaded length, to be used only while Image is not empty. Image itself has
    // kFlashImageSize bytes, so its own size says nothing about the firmware.
    int32_t Size = 0;
};

// Good for one Run, which moves the result out and leaves the gathered series behind.
class CatalogChecker {
  public:
    // One reading of the file for the whole check, with the lookup rules of the program.
    CatalogChecker(const CatalogReader& catalog, std::string folder)
        : catalog_(catalog), document_(catalog.Document()), folder_(std::move(folder)) {}

    CatalogCheck Run() {
        CheckSections();
        for (int n = 1; n <= catalog::kMaxItems; ++n) {
            if (document_.Present(catalog::ItemSection(n), "NAME")) {
                ++result_.Items;
                CheckItem(n);
            }
        }
        if (result_.Items == 0) {
            Add(0, "", "", "no item has a NAME: the program shows an empty tree");
        }
        std::stable_sort(
            result_.Problems.begin(), result_.Problems.end(),
            [](const CatalogProblem& a, const CatalogProblem& b) { return a.Line < b.Line; });
        // A member is not moved by a plain return, which would copy the whole result.
        return std::move(result_);
    }

  private:
    void Add(int line, std::string section, std::string key, std::string message) {
        result_.Problems.push_back({line, std::move(section), std::move(key), std::move(message)});
    }

    // A problem with a key of an item; a missing key is reported at its section's line.
    void AddForKey(int item, const std::string& key, std::string message) {
        const std::string section = catalog::ItemSection(item);
        int line = document_.KeyLineOf(section, key);
        if (line == 0) {
            line = document_.SectionLineOf(section);
        }
        Add(line, SectionAsWritten(section), key, std::move(message));
    }

    // Finds the header by its line number, so a message shows the spelling in the file, such as
    // item_3, rather than ITEM_3. The given name is the fallback when no header has that line.
    std::string SectionAsWritten(const std::string& section) const {
        const int line = document_.SectionLineOf(section);
        for (const IniDocument::SectionLine& s : document_.SectionLines()) {
            if (s.Line == line) {
                return s.Name;
            }
        }
        return section;
    }

    // Sections that lookups never reach, items that are never shown, and key lines that a
    // lookup never gets to because an earlier line of the same key wins.
    void CheckSections() {
        std::map<std::string, int> firstLine;
        for (const IniDocument::SectionLine& section : document_.SectionLines()) {
            // Repeats are found without regard to case, so [Item_1] after [ITEM_1] is one.
            const std::string upper = AsciiUpper(section.Name);
            if (const auto seen = firstLine.find(upper); seen != firstLine.end()) {
                Add(section.Line, section.Name, "",
                    "section [" + section.Name + "] again: only the one on line " +
                        std::to_string(seen->second) + " is read");
                // Nothing more is checked for a repeat: the lookups below go by name, not by line,
                // and could not be tied to this section.
                continue;
            }
            firstLine.emplace(upper, section.Line);
            const int item = ItemNumberOf(section.Name);
            const bool confirmation = upper == catalog::kConfirmationSection;
            if (item == 0 && !confirmation) {
                Add(section.Line, section.Name, "",
                    "section [" + section.Name +
                        "] is never read: items are ITEM_1 to ITEM_99, without leading zeros");
                continue;
            }
            // The confirmation section has item number 0 and needs no NAME, so it goes straight on
            // to the check for repeated keys.
            if (item != 0 && !document_.Present(section.Name, "NAME")) {
                Add(section.Line, section.Name, "",
                    "[" + section.Name + "] has no NAME: the program never shows it");
                continue;
            }
            CheckRepeatedKeys(section.Name);
        }
    }

    void CheckRepeatedKeys(const std::string& section) {
        std::map<std::string, int> firstLine;
        for (const IniDocument::KeyLine& key : document_.KeyLines(section)) {
            // Left out so that two commented lines such as ;a=1 are not reported as a repeated
            // key.
            if (!key.HasValue || key.Name.empty() || key.Name.front() == ';') {
                continue;
            }
            const auto [seen, isNew] = firstLine.emplace(AsciiUpper(key.Name), key.Line);
            if (!isNew) {
                Add(key.Line, section, key.Name,
                    key.Name + " again: only the line " + std::to_string(seen->second) +
                        " is read");
            }
        }
    }

    // The firmware goes first because the next three checks use what it loaded. They cope with a
    // load that failed part way, so a missing file does not hide a malformed digest, a wrong fuse
    // or a bad serial layout.
    void CheckItem(int item) {
        const std::string section = catalog::ItemSection(item);
        const LoadedFirmware firmware = CheckFirmware(item);
        CheckDigest(item, firmware);
        CheckVersion(item, firmware);
        CheckVariants(item, firmware);
        CheckPicture(item);
        CheckSerialLayout(item);
        const std::string homepage = document_.Read(section, "Homepage");
        if (!homepage.empty() && !IsWebAddress(homepage)) {
            AddForKey(item, "Homepage", "'" + homepage + "' is not an http:// or https:// address");
        }
    }

    // Returns what it has at the first failure, and the later checks go by what is filled: only
    // Path for a missing or unreadable file, Path and Bytes for one that does not parse or holds
    // no data, and Image as well once the load succeeded.
    LoadedFirmware CheckFirmware(int item) {
        const std::string section = catalog::ItemSection(item);
        const std::string value = document_.Read(section, "Firmware");
        LoadedFirmware firmware;
        if (value.empty()) {
            AddForKey(item, "Firmware",
                      "no firmware file named: the item is listed under \"" +
                          std::string(catalog::kMissingFirmwareGroup) + "\"");
            return firmware;
        }
        // Reported but still followed, so a file found outside the folder gets the remaining
        // checks too.
        if (LeadsOutOfFolder(value)) {
            AddForKey(item, "Firmware", "'" + value + "' leads out of the Firmware folder");
        }
        firmware.Path = catalog::FirmwarePath(folder_, value);
        if (!catalog::IsExistingFile(firmware.Path)) {
            AddForKey(item, "Firmware",
                      NoFileText(firmware.Path) + ": the item is listed under \"" +
                          std::string(catalog::kMissingFirmwareGroup) + "\"");
            return firmware;
        }
        try {
            firmware.Bytes = ReadFirmwareFile(firmware.Path);
        } catch (const FirmwareFileError& error) {
            AddForKey(item, "Firmware", error.what());
            return firmware;
        }
        // Loaded into a separate buffer so that firmware.Image stays empty until the load has
        // succeeded.
        std::vector<uint8_t> image(kFlashImageSize);
        try {
            firmware.Size =
                LoadFirmwareBytes(firmware.Path, *firmware.Bytes, image.data(), kFlashImageSize);
        } catch (const HexRecordError& error) {
            AddForKey(item, "Firmware", DescribeHexError(firmware.Path, error));
            return firmware;
        }
        if (firmware.Size <= 0) {
            AddForKey(item, "Firmware", firmware.Path + " holds no firmware data");
            return firmware;
        }
        firmware.Image = std::move(image);
        return firmware;
    }

    void CheckDigest(int item, const LoadedFirmware& firmware) {
        const std::string expected = document_.Read(catalog::ItemSection(item), "SHA256");
        ItemFirmwareDigest digest{item, firmware.Path, std::nullopt, expected};
        if (firmware.Bytes) {
            digest.Sha256 = Sha256Text(*firmware.Bytes);
        }
        // Recorded ahead of the returns below, so the result also lists items without an expected
        // digest, and files that could not be read, with no Sha256.
        if (!firmware.Path.empty()) {
            result_.Firmware.push_back(digest);
        }
        if (expected.empty()) {
            return;
        }
        // A malformed value is reported for its form only. The comparison needs the file's own
        // digest, so an unreadable file, already reported, adds no mismatch.
        if (!IsSha256Text(expected)) {
            AddForKey(item, "SHA256", "'" + expected + "' is not 64 hexadecimal digits");
        } else if (digest.Sha256 && !SameSha256(*digest.Sha256, expected)) {
            AddForKey(item, "SHA256",
                      "does not match " + firmware.Path + ", whose SHA-256 is " + *digest.Sha256);
        }
    }

    void CheckVersion(int item, const LoadedFirmware& firmware) {
        const std::string pattern = document_.Read(catalog::ItemSection(item), "Version");
        // Without a loaded image there is nothing to search, and the reason was reported with the
        // firmware.
        if (pattern.empty() || firmware.Image.empty()) {
            return;
        }
        // The parts are searched one by one, so the message can tell which of them is absent.
        const std::vector<std::string> parts = catalog::VersionPartPatterns(pattern);
        std::vector<std::string> missing;
        for (const std::string& part : parts) {
            if (FindVersion(firmware.Image.data(), firmware.Image.size(), firmware.Size, part)
                    .empty()) {
                missing.push_back(part);
            }
        }
        if (missing.empty()) {
            return;
        }
        // With two parts the second is the bootloader's. The message names it only when it alone
        // is missing; when the first or both are missing it speaks of the version text.
        const bool onlyBootloader =
            missing.size() == 1 && parts.size() == 2 && missing.front() == parts.back();
        AddForKey(item, "Version",
                  "'" + pattern + "' finds no " +
                      (onlyBootloader ? "bootloader version text ('" + parts.back() + "')"
                                      : std::string("version text")) +
                      " in " + firmware.Path);
    }

    void CheckVariants(int item, const LoadedFirmware& firmware) {
        const std::string section = catalog::ItemSection(item);
        for (int m = 1; m <= catalog::kMaxChipVariants; ++m) {
            const std::string processorKey = catalog::VariantKey("Processor_", m);
            // Variant numbers may have gaps: a missing Processor key skips that number, with its
            // fuse and speed keys, and does not end the loop.
            if (!document_.Present(section, processorKey)) {
                continue;
            }
            const std::string name = document_.Read(section, processorKey);
            const ChipInfo* chip = FindChipByName(name);
            // An unknown chip rules out only the size comparison; the fuse and speed texts below
            // are checked all the same.
            if (chip == nullptr) {
                AddForKey(item, processorKey, "'" + name + "' is not a chip of the chip table");
            } else if (!firmware.Image.empty() && firmware.Size > chip->FlashSize) {
                AddForKey(item, processorKey,
                          firmware.Path + " is " + std::to_string(firmware.Size) + " bytes, the " +
                              chip->Name + " holds " + std::to_string(chip->FlashSize));
            }
            // Pairs a key prefix with the check for its text. The lambdas capture nothing, so they
            // convert to the same plain function pointer type as SpeedTextProblem.
            struct Text {
                const char* Prefix;
                std::optional<std::string> (*Problem)(const std::string&);
            };
            for (const Text& text :
                 {Text{"Fuse_Lo_",
                       [](const std::string& t) { return FuseTextProblem("Lo fuse", t); }},
                  Text{"Fuse_Hi_",
                       [](const std::string& t) { return FuseTextProblem("Hi fuse", t); }},
                  Text{"Fuse_Ex_",
                       [](const std::string& t) { return FuseTextProblem("Ex fuse", t); }},
                  Text{"Speed_", &SpeedTextProblem}}) {
                const std::string key = catalog::VariantKey(text.Prefix, m);
                // A returned text is the problem itself; no value means the setting is acceptable.
                if (auto problem = text.Problem(document_.Read(section, key))) {
                    AddForKey(item, key, *problem);
                }
            }
        }
    }

    void CheckPicture(int item) {
        const std::string value = document_.Read(catalog::ItemSection(item), "Image");
        if (value.empty()) {
            return;  // the item simply has no picture
        }
        if (LeadsOutOfFolder(value)) {
            AddForKey(item, "Image", "'" + value + "' leads out of the Images folder");
        }
        const std::string path = catalog::PicturePath(folder_, value);
        const std::string shown = ": the info panel shows \"No Image available\"";
        if (!catalog::IsExistingFile(path)) {
            AddForKey(item, "Image", NoFileText(path) + shown);
            return;
        }
        std::ifstream file(PathFromUtf8(path), std::ios::binary);
        // An existing file may still refuse to open, while an empty one opens without an error.
        // Peeking at the first byte finds the empty one without reading the whole picture.
        if (!file) {
            AddForKey(item, "Image", path + " cannot be read" + shown);
        } else if (file.peek() == std::ifstream::traits_type::eof()) {
            AddForKey(item, "Image", path + " is empty" + shown);
        }
    }

    // The layout as a run reads it, where each variant's chip keeps it, and that items sharing a
    // series agree on what the series is.
    void CheckSerialLayout(int item) {
        std::optional<catalog::SerialLayout> layout;
        try {
            layout = catalog::ReadSerialLayout(catalog_, item);
        } catch (const catalog::SerialLayoutError& error) {
            // The exception carries one key and its problem. Without a layout the checks below
            // have nothing to work on, so the item's serial check ends here.
            AddForKey(item, error.Key(), error.Problem());
            return;
        }
        if (!layout) {
            return;
        }
        // Asked first without an EEPROM size, to get what is wrong whatever the chip. The pass
        // over the variants drops these same texts and adds only what depends on a chip, so a
        // general problem seen again with three variants gives one message, not four.
        const std::vector<std::string> anywhere = catalog::SerialLayoutProblems(*layout, {});
        for (const std::string& problem : anywhere) {
            AddForKey(item, "Serial_Address", problem);
        }
        const std::string section = catalog::ItemSection(item);
        for (const catalog::ChipVariantEntry& variant : catalog::ReadChipVariants(catalog_, item)) {
            const ChipInfo* chip = FindChipByName(variant.Processor);
            if (chip == nullptr) {
                continue;  // reported with the variant
            }
            for (const std::string& problem : catalog::SerialLayoutProblems(
                     *layout, {static_cast<uint32_t>(chip->EepromSize)})) {
                if (std::find(anywhere.begin(), anywhere.end(), problem) == anywhere.end()) {
                    AddForKey(item, "Serial_Address",
                              std::string(chip->Name) + " (" +
                                  catalog::VariantKey("Processor_", variant.Variant) +
                                  "): " + problem);
                }
            }
        }
        // The prefix sits in the low MacPrefixBits bits, so shifting by that number less 8 brings
        // its first byte down, and the lowest bit of that byte is the group flag. With 24 bits,
        // 0x01005E is shifted by 16 to 0x01 and reported, while 0x02005E gives 0x02 and passes.
        // The shift needs a prefix of at least 8 bits.
        if (layout->Format == catalog::SerialFormat::kMac &&
            ((layout->MacPrefix >> (layout->MacPrefixBits - 8)) & 1) != 0) {
            AddForKey(item, "Mac_Prefix",
                      "'" + document_.Read(section, "Mac_Prefix") +
                          "' is a group (multicast) address: a board's own address needs the "
                          "lowest bit of its first byte clear");
        }
        CheckSeries(item, *layout);
    }

    void CheckSeries(int item, const catalog::SerialLayout& layout) {
        // The first item to name a series stays in the map with its own copy of the layout, and
        // later ones are compared with it, not with each other. If items 5 and 8 agree but differ
        // from item 2, both are reported against item 2.
        const auto [seen, isNew] = series_.try_emplace(layout.Counter, item, layout);
        if (isNew) {
            return;
        }
        // Named, not bound: a lambda may not capture a structured binding in every compiler.
        const int firstItem = seen->second.first;
        const catalog::SerialLayout& first = seen->second.second;
        std::string differences;
        // Gathers the differences into one text, so a series gives at most one problem per item,
        // e.g. "Serial_Last 999 (ITEM_2: 500)" with a comma before the next.
        const auto differ = [&](const char* key, const std::string& here,
                                const std::string& there) {
            if (here != there) {
                differences += std::string(differences.empty() ? "" : ", ") + key + " " + here +
                               " (" + catalog::ItemSection(firstItem) + ": " + there + ")";
            }
        };
        differ("Serial_First", std::to_string(layout.First), std::to_string(first.First));
        differ("Serial_Last", std::to_string(layout.Last), std::to_string(first.Last));
        differ("Serial_Store", layout.Store, first.Store);
        if (!differences.empty()) {
            AddForKey(item, "Serial_Counter",
                      "series " + layout.Counter + " is also " + catalog::ItemSection(firstItem) +
                          "'s, which gives it another range or "
                          "store: " +
                          differences);
        }
    }

    // Referenced and not owned: the reader has to outlive the checker, as it does in CheckCatalog.
    const CatalogReader& catalog_;
    const IniDocument document_;
    std::string folder_;
    CatalogCheck result_;
    // Each series with the first item that names it.
    std::map<std::string, std::pair<int, catalog::SerialLayout>> series_;
};

}  // namespace

// The folder of the catalog file is the base for the firmware and picture paths. The checker is a
// temporary used for a single Run, and its result is moved out before it goes.
CatalogCheck CheckCatalog(const std::string& catalogPath) {
    const CatalogReader catalog(catalogPath);
    return CatalogChecker(catalog, catalog::FolderOf(catalogPath)).Run();
}

}  // namespace ostra
