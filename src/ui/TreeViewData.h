#pragma once

#include <QMetaType>
#include <cstdint>
#include <optional>
#include <string>

class QTreeWidgetItem;

namespace ostra::ui {

// What an item node of the tree carries; group nodes carry none.
struct TREEVIEW_DATA {
    int32_t ItemNumber = 0;
    std::string VersionPattern;
};

void AttachNodeData(QTreeWidgetItem* node, const TREEVIEW_DATA& data);
std::optional<TREEVIEW_DATA> NodeData(const QTreeWidgetItem* node);

}  // namespace ostra::ui

Q_DECLARE_METATYPE(ostra::ui::TREEVIEW_DATA)
