/*
 * Implements the two subcommands that read a catalog and print it: one lists the items by group or
 * checks the whole file, the other prints a single item. Parsing fills an options struct, and the
 * callback passes it to a Run function, which locates the catalog, gathers the data and prints
 * text or hand-built JSON. Results go to stdout and complaints about a missing catalog or item to
 * stderr, so JSON output stays parseable. The Run function's result becomes the context's exit
 * code.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogReader.h"
#include "catalog/CatalogSearch.h"
#include "catalog/CatalogText.h"
#include "catalog/ChipVariant.h"
#include "catalog/ItemInfo.h"
#include "catalog/ItemTree.h"
#include "catalog/JsonString.h"
#include "cli/CatalogLocation.h"
#include "cli/Commands.h"
#include "platform/FileDigest.h"
#include "platform/Utf8Path.h"
#include "programming/CatalogCheck.h"
#include "programming/CheckedFirmware.h"
#include "programming/VersionSearch.h"

namespace ostra::cli {

namespace {

using namespace ostra::catalog;

struct TreeOptions {
    std::string Catalog;
    bool Production = false;
    bool Json = false;
    bool Check = false;
};

struct ShowOptions {
    int Item = 0;
    std::string Catalog;
    std::string Language = "en";
    bool Json = false;
};

// Catalog texts as people read them.
std::string Shown(const std::string& text) {
    return DecodeCatalogText(text);
}

// Decoding comes before quoting, so JSON carries the same readable text as the plain output. Paths
// and computed digests do not come from catalog text and go straight to JsonQuoted.
std::string JsonText(const std::string& text) {
    return JsonQuoted(DecodeCatalogText(text));
}

// The comma goes before each element but the first, so an empty list gives "[]" and two texts give
// "[a,b]" with each one quoted. The loops below that build arrays use the same pattern.
std::string JsonTexts(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "" : ",") + JsonText(texts[i]);
    }
    return out + "]";
}

// The GUI shows a missing catalog as an empty tree; here it is more likely a wrong path. Empty
// when there is none, after saying where it was looked for.
std::string FoundCatalog(const std::string& named) {
    std::string message;
    std::string path = ExistingCatalogPath(named, message);
    if (path.empty()) {
        std::cerr << message << '\n';
    }
    return path;
}

// Prints one object with the problems first and then the firmware digests. The catalog path is
// repeated in each problem so that an entry can be used on its own.
void PrintCheckJson(const std::string& path, const CatalogCheck& check) {
    std::string out = "{\"catalog\":" + JsonQuoted(path) +
                      ",\"items\":" + std::to_string(check.Items) + ",\"problems\":[";
    for (std::size_t i = 0; i < check.Problems.size(); ++i) {
        const CatalogProblem& problem = check.Problems[i];
        out += (i == 0 ? "" : ",");
        out += "{\"file\":" + JsonQuoted(path) + ",\"line\":" + std::to_string(problem.Line) +
               ",\"section\":" + JsonText(problem.Section) + ",\"key\":" + JsonText(problem.Key) +
               ",\"message\":" + JsonText(problem.Message) + "}";
    }
    out += "],\"firmware\":[";
    for (std::size_t i = 0; i < check.Firmware.size(); ++i) {
        const ItemFirmwareDigest& firmware = check.Firmware[i];
        out += (i == 0 ? "" : ",");
        // A file without a computed digest is written as a bare null, not as an empty string, so
        // readers can tell the two apart.
        out += "{\"item\":" + std::to_string(firmware.Item) +
               ",\"file\":" + JsonQuoted(firmware.File) +
               ",\"sha256\":" + JsonText(firmware.CatalogSha256) + ",\"firmware_sha256\":" +
               (firmware.Sha256 ? JsonQuoted(*firmware.Sha256) : std::string("null")) + "}";
    }
    std::cout << out << "]}\n";
}

// One line per problem, as compilers write theirs, so that editors can jump to it; then a count.
void PrintCheckText(const std::string& path, const CatalogCheck& check) {
    for (const CatalogProblem& problem : check.Problems) {
        std::cout << path << ':' << problem.Line << ": ";
        if (!problem.Section.empty()) {
            std::cout << '[' << Shown(problem.Section) << "] ";
        }
        if (!problem.Key.empty()) {
            std::cout << Shown(problem.Key) << ": ";
        }
        std::cout << Shown(problem.Message) << '\n';
    }
    // Counts only real comparisons: the file's digest was computed and the catalog's text is a
    // well-formed SHA-256. An item lacking either is left out, so the summary does not claim a
    // check that could not take place.
    const auto compared = std::count_if(
        check.Firmware.begin(), check.Firmware.end(), [](const ItemFirmwareDigest& firmware) {
            return firmware.Sha256 && IsSha256Text(firmware.CatalogSha256);
        });
    const std::size_t problems = check.Problems.size();
    // With one problem, 12 items and two compared files this reads "1 problem in 12 items of PATH;
    // 2 firmware files checked against SHA256". Zero is written as "no" and takes the plural.
    std::cout << (problems == 0 ? std::string("no") : std::to_string(problems))
              << (problems == 1 ? " problem" : " problems") << " in " << check.Items
              << (check.Items == 1 ? " item" : " items") << " of " << path;
    if (compared > 0) {
        std::cout << "; " << compared << " firmware " << (compared == 1 ? "file" : "files")
                  << " checked against SHA256";
    }
    std::cout << '\n';
}

// The output format does not affect the result: any problem at all gives the failure code, so
// scripts can rely on the exit code with or without JSON.
int RunCheck(const std::string& path, bool json) {
    const CatalogCheck check = CheckCatalog(path);
    if (json) {
        PrintCheckJson(path, check);
    } else {
        PrintCheckText(path, check);
    }
    return check.Problems.empty() ? kExitOk : kExitFailure;
}

// The check takes over before the tree is built, so the production option has no effect together
// with it.
int RunTree(const TreeOptions& options) {
    const std::string path = FoundCatalog(options.Catalog);
    if (path.empty()) {
        return kExitFailure;
    }
    if (options.Check) {
        return RunCheck(path, options.Json);
    }
    const CatalogReader catalog(path);
    // Firmware names are resolved against the catalog's own folder, not the current directory.
    const std::string folder = FolderOf(path);
    const ItemTree tree = BuildItemTree(catalog, folder, options.Production);
    if (!options.Json) {
        for (const GroupNode& group : tree) {
            std::cout << Shown(group.Name) << '\n';
            for (const ItemNode& item : group.Items) {
                std::cout << "  " << item.ItemNumber << ' ' << Shown(item.Name) << '\n';
            }
        }
        return kExitOk;
    }
    // The whole document is assembled before anything is printed, so stdout receives it in one
    // piece.
    std::string json = "{\"groups\":[";
    for (std::size_t g = 0; g < tree.size(); ++g) {
        json += (g == 0 ? "" : ",");
        json += "{\"name\":" + JsonText(tree[g].Name) + ",\"items\":[";
        for (std::size_t i = 0; i < tree[g].Items.size(); ++i) {
            const ItemNode& item = tree[g].Items[i];
            json += (i == 0 ? "" : ",");
            // Two versions are given: "version" is the catalog's own field, while "version_text"
            // is worked out by ItemVersionText, which gets GetFirmwareVersion to work with and may
            // therefore differ from the field.
            json +=
                "{\"item\":" + std::to_string(item.ItemNumber) +
                ",\"name\":" + JsonText(item.Name) +
                ",\"version\":" + JsonText(catalog.Read(ItemSection(item.ItemNumber), "Version")) +
                ",\"version_text\":" +
                JsonText(ItemVersionText(catalog, folder, item.ItemNumber, GetFirmwareVersion)) +
                "}";
        }
        json += "]}";
    }
    json += "],\"confirmation\":" + JsonTexts(ConfirmationLines(catalog)) + "}";
    std::cout << json << '\n';
    return kExitOk;
}

// The firmware file's SHA-256, none when it cannot be read.
std::optional<std::string> FirmwareSha256(const CatalogReader& catalog, const std::string& folder,
                                          int item) {
    const std::string file = FirmwarePath(folder, catalog.Read(ItemSection(item), "Firmware"));
    if (const std::optional<FileDigest> digest = DigestFile(PathFromUtf8(file))) {
        return digest->Sha256;
    }
    return std::nullopt;
}

// How the item's firmware file stands against its SHA256; empty when it has none.
std::string DigestVerdict(const CatalogReader& catalog, const std::string& folder, int item) {
    const std::string section = ItemSection(item);
    const std::string expected = catalog.Read(section, "SHA256");
    if (expected.empty()) {
        return {};
    }
    const std::string file = FirmwarePath(folder, catalog.Read(section, "Firmware"));
    if (!IsSha256Text(expected)) {
        return "SHA256 is not 64 hexadecimal digits: a run refuses the item";
    }
    const std::optional<std::string> actual = FirmwareSha256(catalog, folder, item);
    if (!actual) {
        return "SHA256 cannot be checked: " + file + " cannot be read";
    }
    // SameSha256 does the comparison instead of a plain string equality, because the expected text
    // was typed into the catalog while the actual one was computed here.
    if (SameSha256(*actual, expected)) {
        return "SHA256 matches " + file;
    }
    return "SHA256 does not match " + file + ", whose SHA-256 is " + *actual +
           ": a run refuses the item";
}

// Prints the info panel's content first, in the chosen language, then a blank line, then the
// item's fields as key=value lines, with the digest verdict directly below the SHA256 field.
void PrintItemText(const CatalogReader& catalog, const std::string& folder,
                   const ShowOptions& options, const std::string& versionText) {
    const std::string section = ItemSection(options.Item);
    std::cout << "Application Version: " << Shown(versionText) << '\n';
    for (const std::string& line : ItemInfoLines(catalog, options.Item, options.Language)) {
        std::cout << Shown(line) << '\n';
    }
    std::cout << '\n';
    // Only the keys the item has: a missing key and an empty one mean different things to
    // whoever edits the catalog.
    const auto printKey = [&](const std::string& key) {
        if (catalog.Present(section, key)) {
            std::cout << key << '=' << Shown(catalog.Read(section, key)) << '\n';
        }
    };
    for (const std::string key :
         {"NAME", "GROUP", "Version", "Firmware", "SHA256", "Image", "Homepage"}) {
        printKey(key);
        if (key == "SHA256") {
            // Whether the file is still the one the digest was taken of.
            if (const std::string verdict = DigestVerdict(catalog, folder, options.Item);
                !verdict.empty()) {
                std::cout << verdict << '\n';
            }
        }
    }
    // Keys are rebuilt from each variant's own number, so gaps in the numbering are kept: variant
    // 2 prints Processor_2, Fuse_Lo_2, Fuse_Hi_2, Fuse_Ex_2 and Speed_2, each only if present.
    for (const ChipVariantEntry& variant : ReadChipVariants(catalog, options.Item)) {
        const std::string m = std::to_string(variant.Variant);
        for (const char* prefix : {"Processor_", "Fuse_Lo_", "Fuse_Hi_", "Fuse_Ex_", "Speed_"}) {
            printKey(prefix + m);
        }
    }
}

// Unlike the text form, this writes a fixed set of keys whether or not the item has them, and the
// info lines in both languages, so the language option changes nothing here.
void PrintItemJson(const CatalogReader& catalog, const std::string& folder,
                   const ShowOptions& options, const std::string& versionText) {
    const std::string section = ItemSection(options.Item);
    std::string json = "{\"item\":" + std::to_string(options.Item);
    json += ",\"name\":" + JsonText(catalog.Read(section, "NAME"));
    json += ",\"group\":" + JsonText(catalog.Read(section, "GROUP"));
    json += ",\"version\":" + JsonText(catalog.Read(section, "Version"));
    json += ",\"firmware\":" + JsonText(catalog.Read(section, "Firmware"));
    json += ",\"sha256\":" + JsonText(catalog.Read(section, "SHA256"));
    // The file's actual digest stands beside the catalog's "sha256" without a verdict; the reader
    // of the JSON does the comparing. It is null when the file cannot be read.
    const std::optional<std::string> fileSha256 = FirmwareSha256(catalog, folder, options.Item);
    json += ",\"firmware_sha256\":" + (fileSha256 ? JsonQuoted(*fileSha256) : std::string("null"));
    json += ",\"image\":" + JsonText(catalog.Read(section, "Image"));
    json += ",\"homepage\":" + JsonText(catalog.Read(section, "Homepage"));
    json += ",\"info_en\":" + JsonTexts(ItemInfoLines(catalog, options.Item, "en"));
    json += ",\"info_ge\":" + JsonTexts(ItemInfoLines(catalog, options.Item, "ge"));
    json += ",\"variants\":[";
    // A flag marks the first element because this loop has no index to test.
    bool first = true;
    for (const ChipVariantEntry& variant : ReadChipVariants(catalog, options.Item)) {
        json += first ? "" : ",";
        first = false;
        json += "{\"m\":" + std::to_string(variant.Variant) +
                ",\"processor\":" + JsonText(variant.Processor) +
                ",\"fuse_lo\":" + JsonText(variant.FuseLo) +
                ",\"fuse_hi\":" + JsonText(variant.FuseHi) +
                ",\"fuse_ex\":" + JsonText(variant.FuseEx) +
                ",\"speed\":" + JsonText(variant.Speed) + "}";
    }
    json += "],\"version_text\":" + JsonText(versionText) + "}";
    std::cout << json << '\n';
}

int RunShow(const ShowOptions& options) {
    const std::string path = FoundCatalog(options.Catalog);
    if (path.empty()) {
        return kExitFailure;
    }
    const CatalogReader catalog(path);
    // The range is tested first, so no section is looked up for a number outside 1 to kMaxItems.
    // Within the range, an item counts as existing only if its section has a NAME key.
    if (options.Item < 1 || options.Item > kMaxItems ||
        !catalog.Present(ItemSection(options.Item), "NAME")) {
        std::cerr << "no item " << options.Item << '\n';
        return kExitFailure;
    }
    const std::string folder = FolderOf(path);
    // Worked out once here and passed to whichever printer runs, so both forms show the same
    // version text.
    const std::string versionText =
        ItemVersionText(catalog, folder, options.Item, GetFirmwareVersion);
    if (options.Json) {
        PrintItemJson(catalog, folder, options, versionText);
    } else {
        PrintItemText(catalog, folder, options, versionText);
    }
    return kExitOk;
}

// The string is bound by reference and filled in during parsing, so it must outlive this call; the
// callers pass a field of their shared options.
void AddCatalogOption(CLI::App* command, std::string& catalog) {
    command->add_option(
        "--catalog", catalog,
        std::string("Catalog file; its Firmware and Images folders lie beside it "
                    "(default: ostra.INI beside this tool, else the user's") +
            (catalog::LooksForInstalledDemo() ? ", else the installed demo)" : ")"));
}

}  // namespace

void AddCatalogCommands(CLI::App& app, CliContext& context) {
    // The options live on the heap because CLI11 writes to these fields during parsing, after this
    // function has returned. The callback's copy of the shared pointer keeps them alive until
    // then. The context is captured by reference and must outlive the application's parse.
    auto tree = std::make_shared<TreeOptions>();
    CLI::App* treeCommand = app.add_subcommand(
        "catalog", "Print the catalog's items by group, as the main window lists them");
    AddCatalogOption(treeCommand, tree->Catalog);
    treeCommand->add_flag("--production", tree->Production,
                          "List the items of the group Production too");
    treeCommand->add_flag(
        "--json", tree->Json,
        "Print JSON with each item's firmware versions and the confirmation text");
    treeCommand->add_flag("--check", tree->Check,
                          "List every problem of the catalog with its line and key, exit 1 when "
                          "there is one: files missing or unreadable, firmware too large for a "
                          "variant's chip, unknown chips, fuse and timing texts, version "
                          "patterns, SHA256 digests, sections never shown, homepages");
    treeCommand->callback([tree, &context] { context.ExitCode = RunTree(*tree); });

    auto show = std::make_shared<ShowOptions>();
    CLI::App* showCommand =
        app.add_subcommand("show", "Print what the info panel shows for an item, and its fields");
    showCommand->add_option("N", show->Item, "Item number, 1 to 99")->required();
    AddCatalogOption(showCommand, show->Catalog);
    // A value other than the two listed is rejected while parsing, so RunShow sees only "en" or
    // "ge".
    showCommand->add_option("--lang", show->Language, "Language of the info lines")
        ->check(CLI::IsMember({"en", "ge"}));
    showCommand->add_flag("--json", show->Json, "Print JSON with the item's raw values");
    showCommand->callback([show, &context] { context.ExitCode = RunShow(*show); });
}

}  // namespace ostra::cli
