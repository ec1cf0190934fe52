#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"
#include "catalog/CatalogReader.h"
#include "catalog/CatalogText.h"
#include "catalog/ChipVariant.h"
#include "catalog/ItemInfo.h"
#include "catalog/ItemTree.h"
#include "catalog/JsonString.h"
#include "cli/CatalogLocation.h"
#include "cli/Commands.h"
#include "programming/VersionSearch.h"

namespace ostra::cli {

namespace {

using namespace ostra::catalog;

struct TreeOptions {
    std::string Catalog;
    bool Production = false;
    bool Json = false;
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

std::string JsonText(const std::string& text) {
    return JsonQuoted(DecodeCatalogText(text));
}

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
    std::string path = ChosenCatalogPath(named);
    if (IsExistingFile(path)) {
        return path;
    }
    std::cerr << "No catalog file at " << CatalogPlacesText(named) << '\n';
    return {};
}

int RunTree(const TreeOptions& options) {
    const std::string path = FoundCatalog(options.Catalog);
    if (path.empty()) {
        return kExitFailure;
    }
    const CatalogReader catalog(path);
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
    std::string json = "{\"groups\":[";
    for (std::size_t g = 0; g < tree.size(); ++g) {
        json += (g == 0 ? "" : ",");
        json += "{\"name\":" + JsonText(tree[g].Name) + ",\"items\":[";
        for (std::size_t i = 0; i < tree[g].Items.size(); ++i) {
            const ItemNode& item = tree[g].Items[i];
            json += (i == 0 ? "" : ",");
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

void PrintItemText(const CatalogReader& catalog, const ShowOptions& options,
                   const std::string& versionText) {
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
    for (const char* key : {"NAME", "GROUP", "Version", "Firmware", "Image", "Homepage"}) {
        printKey(key);
    }
    for (const ChipVariantEntry& variant : ReadChipVariants(catalog, options.Item)) {
        const std::string m = std::to_string(variant.Variant);
        for (const char* prefix : {"Processor_", "Fuse_Lo_", "Fuse_Hi_", "Fuse_Ex_", "Speed_"}) {
            printKey(prefix + m);
        }
    }
}

void PrintItemJson(const CatalogReader& catalog, const ShowOptions& options,
                   const std::string& versionText) {
    const std::string section = ItemSection(options.Item);
    std::string json = "{\"item\":" + std::to_string(options.Item);
    json += ",\"name\":" + JsonText(catalog.Read(section, "NAME"));
    json += ",\"group\":" + JsonText(catalog.Read(section, "GROUP"));
    json += ",\"version\":" + JsonText(catalog.Read(section, "Version"));
    json += ",\"firmware\":" + JsonText(catalog.Read(section, "Firmware"));
    json += ",\"image\":" + JsonText(catalog.Read(section, "Image"));
    json += ",\"homepage\":" + JsonText(catalog.Read(section, "Homepage"));
    json += ",\"info_en\":" + JsonTexts(ItemInfoLines(catalog, options.Item, "en"));
    json += ",\"info_ge\":" + JsonTexts(ItemInfoLines(catalog, options.Item, "ge"));
    json += ",\"variants\":[";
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
    if (options.Item < 1 || options.Item > kMaxItems ||
        !catalog.Present(ItemSection(options.Item), "NAME")) {
        std::cerr << "no item " << options.Item << '\n';
        return kExitFailure;
    }
    const std::string versionText =
        ItemVersionText(catalog, FolderOf(path), options.Item, GetFirmwareVersion);
    if (options.Json) {
        PrintItemJson(catalog, options, versionText);
    } else {
        PrintItemText(catalog, options, versionText);
    }
    return kExitOk;
}

void AddCatalogOption(CLI::App* command, std::string& catalog) {
    command->add_option("--catalog", catalog,
                        "Catalog file; its Firmware and Images folders lie beside it "
                        "(default: ostra.INI beside this tool, else the user's, else the "
                        "installed demo)");
}

}  // namespace

void AddCatalogCommands(CLI::App& app, CliContext& context) {
    auto tree = std::make_shared<TreeOptions>();
    CLI::App* treeCommand = app.add_subcommand(
        "catalog", "Print the catalog's items by group, as the main window lists them");
    AddCatalogOption(treeCommand, tree->Catalog);
    treeCommand->add_flag("--production", tree->Production,
                          "List the items of the group Production too");
    treeCommand->add_flag(
        "--json", tree->Json,
        "Print JSON with each item's firmware versions and the confirmation text");
    treeCommand->callback([tree, &context] { context.ExitCode = RunTree(*tree); });

    auto show = std::make_shared<ShowOptions>();
    CLI::App* showCommand =
        app.add_subcommand("show", "Print what the info panel shows for an item, and its fields");
    showCommand->add_option("N", show->Item, "Item number, 1 to 99")->required();
    AddCatalogOption(showCommand, show->Catalog);
    showCommand->add_option("--lang", show->Language, "Language of the info lines")
        ->check(CLI::IsMember({"en", "ge"}));
    showCommand->add_flag("--json", show->Json, "Print JSON with the item's raw values");
    showCommand->callback([show, &context] { context.ExitCode = RunShow(*show); });
}

}  // namespace ostra::cli
