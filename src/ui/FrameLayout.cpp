/*
 * Sizes a frame around a row of controls, growing it from its design size where needed.
 */
#include "ui/FrameLayout.h"

#include <QHBoxLayout>
#include <algorithm>

namespace ostra::ui {

void PlaceInFrame(QGroupBox* frame, std::initializer_list<QWidget*> controls, QRect place) {
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 0, 6, 4);
    row->setSpacing(6);
    for (QWidget* control : controls) {
        // Fixed before the frame's size hint is taken, so the hint counts each control at this
        // size.
        control->setFixedSize(control->size());
        row->addWidget(control);
    }
    const QSize needed = frame->sizeHint();
    frame->setGeometry(place.x(), place.y(), std::max(place.width(), needed.width()),
                       std::max(place.height(), needed.height()));
}

}  // namespace ostra::ui
