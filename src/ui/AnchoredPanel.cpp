/*
 * Keeps chosen children at a fixed distance from the panel's right edge: the gap is recorded once
 * at the design width and applied again on each resize.
 */
#include "ui/AnchoredPanel.h"

#include <QResizeEvent>

namespace ostra::ui {

AnchoredPanel::AnchoredPanel(int designWidth, QWidget* parent)
    : QFrame(parent), designWidth_(designWidth) {}

void AnchoredPanel::AnchorRight(QWidget* child) {
    // right() is the last pixel inside the child: design width 400 and right 389 give 10, so at
    // width 500 right becomes 489.
    anchors_.push_back({child, designWidth_ - child->geometry().right() - 1});
}

void AnchoredPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    for (const Anchor& anchor : anchors_) {
        QRect place = anchor.Child->geometry();
        place.moveRight(width() - anchor.RightDistance - 1);
        anchor.Child->setGeometry(place);
    }
}

}  // namespace ostra::ui
