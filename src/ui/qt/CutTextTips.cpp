/*
 * Filters the tooltip events of a view's viewport, finds the item under the mouse and shows its
 * whole text if the visible part is too narrow for it. The filter is a child of the view and is
 * destroyed with it.
 */
#include "ui/qt/CutTextTips.h"

#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace ostra::ui {

CutTextTips::CutTextTips(QAbstractItemView* view)
    : QObject(view), view_(view), viewport_(view->viewport()) {
    viewport_->installEventFilter(this);
}

bool CutTextTips::IsCut(const QModelIndex& index) const {
    // Only the part inside the viewport counts, so a partly scrolled-out item can be cut too.
    const QRect shown = view_->visualRect(index).intersected(view_->viewport()->rect());
    // With a style margin of 2 this adds 6, so a 95-pixel text is cut in 100 pixels.
    const int margins = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int needed =
        view_->fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString()) + margins;
    return needed > shown.width();
}

bool CutTextTips::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's last events come while the view is half destroyed: only compare with it.
    if (watched != viewport_ || event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    if (index.isValid() && IsCut(index)) {
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(),
                           view_->viewport(), view_->visualRect(index));
    } else {
        QToolTip::hideText();
    }
    // Consumes the event, so the view shows no tooltip of its own.
    return true;
}

}  // namespace ostra::ui
