/*
 * Builds the two-level tree of groups and items from the catalog and finds items in it by version
 * code. BuildItemTree decides the group of each item, AddItemNode files it there or drops it, and
 * SortGroups orders the groups once all items are in. A TreePosition holds plain indexes, so it
 * fits only the tree it was found in, and only until that tree is sorted or its nodes move.
 */
#include "catalog/ItemTree.h"

#include <algorithm>

#include "catalog/CatalogNames.h"
#include "catalog/CatalogPaths.h"

namespace ostra::catalog {

namespace {

// Folds only a to z, so the result does not depend on the user's locale.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const auto upper = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

constexpr std::size_t kVersionLength = 5;

// The code must have at least five characters, which FindItemByVersionCode checks beforehand; only
// the pattern's length is tested here. Pattern "1.2+5" agrees with code "1.2*5" but not with
// "1.3*5".
bool AgreesWithCode(const std::string& pattern, const std::string& code) {
    // The fourth character tells application from bootloader, so it is not compared.
    return pattern.size() >= kVersionLength && pattern[0] == code[0] && pattern[1] == code[1] &&
           pattern[2] == code[2] && pattern[4] == code[4];
}

}  // namespace

void AddItemNode(ItemTree& tree, bool productionMode, int itemNumber, const std::string& name,
                 const std::string& group, const std::string& versionPattern) {
    const std::string groupName = group.empty() ? std::string(kDefaultGroup) : group;
    if (!productionMode && EqualIgnoringAsciiCase(groupName, kProductionGroup)) {
        return;
    }
    auto node = std::find_if(tree.begin(), tree.end(),
                             [&](const GroupNode& g) { return g.Name == groupName; });
    // A group node is created with its first item, so no group is ever added empty. The iterator
    // that insert returns is needed because growing the vector invalidates the old one.
    if (node == tree.end()) {
        node = tree.insert(tree.end(), GroupNode{groupName, {}});
    }
    node->Items.push_back(ItemNode{itemNumber, name, versionPattern});
}

void SortGroups(ItemTree& tree, const LocaleText& locale) {
    // Stable, so that groups whose names the locale ranks as equal stay in the order in which the
    // catalog first named them.
    std::stable_sort(tree.begin(), tree.end(), [&](const GroupNode& a, const GroupNode& b) {
        return locale.Compare(a.Name, b.Name) < 0;
    });
}

ItemTree BuildItemTree(const CatalogReader& catalog, const std::string& catalogFolder,
                       bool productionMode, const LocaleText& locale) {
    ItemTree tree;
    for (int n = 1; n <= kMaxItems; ++n) {
        const std::string section = ItemSection(n);
        if (!catalog.Present(section, "NAME")) {
            continue;
        }
        const std::string name = catalog.Read(section, "NAME");
        const std::string group = catalog.Read(section, "GROUP");
        const std::string pattern = catalog.Read(section, "VERSION");
        const std::string firmware = FirmwarePath(catalogFolder, catalog.Read(section, "Firmware"));
        // The group is replaced before AddItemNode tests it, so a production item whose file is
        // missing is listed under the missing-file group even outside production mode.
        AddItemNode(tree, productionMode, n, name,
                    IsExistingFile(firmware) ? group : std::string(kMissingFirmwareGroup), pattern);
    }
    SortGroups(tree, locale);
    return tree;
}

std::optional<TreePosition> FindItemByVersionCode(const ItemTree& tree, const std::string& code) {
    std::optional<TreePosition> found;
    if (code.size() < kVersionLength) {
        return found;
    }
    for (std::size_t g = 0; g < tree.size(); ++g) {
        for (std::size_t i = 0; i < tree[g].Items.size(); ++i) {
            if (AgreesWithCode(tree[g].Items[i].VersionPattern, code)) {
                // No early exit, so a later match overwrites an earlier one; the sorted order of
                // the groups therefore affects which item wins.
                found = TreePosition{g, i};
            }
        }
    }
    return found;
}

}  // namespace ostra::catalog
