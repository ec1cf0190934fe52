/*
 * Finds the item behind a tree node by its group and item indexes, and gives nothing for no node,
 * a group node or an index past the end.
 */
#include "forms/TreeViewData.h"

namespace ostra::forms {

std::optional<TREEVIEW_DATA> NodeData(const catalog::ItemTree& tree,
                                      const std::optional<TreeNode>& node) {
    if (!node || !node->Item || node->Group >= tree.size()) {
        return std::nullopt;
    }
    const std::vector<catalog::ItemNode>& items = tree[node->Group].Items;
    if (*node->Item >= items.size()) {
        return std::nullopt;
    }
    const catalog::ItemNode& item = items[*node->Item];
    return TREEVIEW_DATA{item.ItemNumber, item.VersionPattern};
}

}  // namespace ostra::forms
