/*
 * Draws a bar through the parent's style and turns mouse movement into positions for Dragged,
 * without moving itself. A left press records the grip, moves report the new edge while the press
 * lasts, and the release ends the drag. The hover and press flags set on the way feed the next
 * paint.
 */
#include "ui/qt/SplitterHandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace ostra::ui {

SplitterHandle::SplitterHandle(bool vertical, QWidget* parent)
    : QWidget(parent), vertical_(vertical) {
    setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    // Asks Qt for the HoverEnter and HoverLeave events that event() turns into hovered_.
    setAttribute(Qt::WA_Hover);
}

// As QSplitter's own handle draws itself.
void SplitterHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option(0);
    option.rect = contentsRect();
    option.palette = palette();
    // For the style, horizontal is the row of controls, so it goes with an upright bar.
    option.state = vertical_ ? QStyle::State_Horizontal : QStyle::State_None;
    if (hovered_) {
        option.state |= QStyle::State_MouseOver;
    }
    if (pressed_) {
        option.state |= QStyle::State_Sunken;
    }
    if (isEnabled()) {
        option.state |= QStyle::State_Enabled;
    }
    parentWidget()->style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

bool SplitterHandle::event(QEvent* event) {
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        hovered_ = event->type() == QEvent::HoverEnter;
        update();
    }
    return QWidget::event(event);
}

void SplitterHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        grip_ = vertical_ ? event->position().toPoint().x() : event->position().toPoint().y();
        update();
    }
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    const QPoint at = mapToParent(event->position().toPoint());
    // Gripped 3 pixels in, with the mouse now at 120 in the parent, the bar's edge is reported as
    // 117.
    emit Dragged((vertical_ ? at.x() : at.y()) - grip_);
}

void SplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        update();
    }
}

}  // namespace ostra::ui
