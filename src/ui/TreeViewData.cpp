/*
 * Keeps a tree node's data in column 0 under Qt::UserRole; writing and reading must use the same
 * column and role.
 */
#include "ui/TreeViewData.h"

#include <QTreeWidgetItem>
#include <QVariant>

namespace ostra::ui {

void AttachNodeData(QTreeWidgetItem* node, const TREEVIEW_DATA& data) {
    node->setData(0, Qt::UserRole, QVariant::fromValue(data));
}

std::optional<TREEVIEW_DATA> NodeData(const QTreeWidgetItem* node) {
    if (node == nullptr) {
        return std::nullopt;
    }
    const QVariant data = node->data(0, Qt::UserRole);
    // A node without data returns an invalid QVariant, which ends here.
    if (!data.canConvert<TREEVIEW_DATA>()) {
        return std::nullopt;
    }
    return data.value<TREEVIEW_DATA>();
}

}  // namespace ostra::ui
