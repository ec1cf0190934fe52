#include "ui/qt/ExclamationImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ostra::ui {

namespace {

constexpr int kBitmapWidth = 53;
constexpr int kBitmapHeight = 225;

}  // namespace

ExclamationImage::ExclamationImage(QWidget* parent) : QWidget(parent) {}

void ExclamationImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    // The bar narrows towards its foot, the dot sits below it.
    QPainterPath bar;
    bar.moveTo(6, 14);
    bar.quadTo(kBitmapWidth / 2.0, -4, kBitmapWidth - 6, 14);
    bar.lineTo(kBitmapWidth / 2.0 + 7, 158);
    bar.lineTo(kBitmapWidth / 2.0 - 7, 158);
    bar.closeSubpath();
    painter.drawPath(bar);
    painter.drawEllipse(QRectF(kBitmapWidth / 2.0 - 15, kBitmapHeight - 48, 30, 30));
}

void ExclamationImage::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->modifiers());
}

// A double-click stands for the second press: the double-click is reported first, then the
// press, so a handler of the double-click still sees the state of the first press.
void ExclamationImage::mouseDoubleClickEvent(QMouseEvent* event) {
    emit DoubleClicked();
    emit MouseDown(event->modifiers());
}

}  // namespace ostra::ui
