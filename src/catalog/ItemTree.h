#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"
#include "catalog/LocaleText.h"

namespace ostra::catalog {

inline constexpr const char* kDefaultGroup = "Boards";
inline constexpr const char* kMissingFirmwareGroup = "File Not Found";
inline constexpr const char* kProductionGroup = "Production";

// An item as the tree lists it.
struct ItemNode {
    int ItemNumber = 0;
    std::string Name;
    std::string VersionPattern;
};

struct GroupNode {
    std::string Name;
    std::vector<ItemNode> Items;
};

// Group nodes in their order, each with its items in theirs.
using ItemTree = std::vector<GroupNode>;

// Puts one item under its group: an empty group means "Boards", the group "Production"
// (in any case) is left out unless in production mode, and groups are told apart with case.
void AddItemNode(ItemTree& tree, bool productionMode, int itemNumber, const std::string& name,
                 const std::string& group, const std::string& versionPattern);

// Groups by their names in the locale's order; the items keep theirs.
void SortGroups(ItemTree& tree, const LocaleText& locale);

// The tree of the catalog's items 1 to 99, groups sorted. An item whose firmware file is
// missing is listed under "File Not Found" instead of its group.
ItemTree BuildItemTree(const CatalogReader& catalog, const std::string& catalogFolder,
                       bool productionMode,
                       const LocaleText& locale = LocaleText::FromEnvironment());

struct TreePosition {
    std::size_t Group = 0;
    std::size_t Item = 0;

    bool operator==(const TreePosition&) const = default;
};

// The item node that a version code names: its pattern agrees with the code at characters
// 1, 2, 3 and 5, byte for byte. The last such node in tree order wins; codes and patterns
// shorter than five characters match nothing.
std::optional<TreePosition> FindItemByVersionCode(const ItemTree& tree, const std::string& code);

}  // namespace ostra::catalog
