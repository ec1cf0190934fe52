#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/ItemTree.h"
#include "forms/FormWindow.h"

namespace ostra::forms {

// What an item node of the tree carries; group nodes carry none.
struct TREEVIEW_DATA {
    int32_t ItemNumber = 0;
    std::string VersionPattern;
    bool operator==(const TREEVIEW_DATA&) const = default;
};

// The data of a node of the tree that was filled from the item tree.
std::optional<TREEVIEW_DATA> NodeData(const catalog::ItemTree& tree,
                                      const std::optional<TreeNode>& node);

}  // namespace ostra::forms
