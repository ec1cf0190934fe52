/*
 * Load decodes the file once into picture_, and each paint scales that image anew to the control's
 * present size.
 */
#include "ui/qt/PictureView.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace ostra::ui {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

bool PictureView::Load(const QString& path) {
    picture_ = QImage();
    if (QFileInfo(path).isFile()) {
        QImageReader reader(path);
        // The contents choose the decoder, so a misleading file extension does not matter.
        reader.setDecideFormatFromContent(true);
        picture_ = reader.read();
    }
    update();
    return !picture_.isNull();
}

QRect PictureView::PictureRect() const {
    if (picture_.isNull()) {
        return {};
    }
    // A 200 by 100 picture in a 300 by 300 control becomes 300 by 150, drawn at (0, 75).
    const QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PictureView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), picture_);
}

}  // namespace ostra::ui
