#pragma once

#include <QGroupBox>
#include <QRect>
#include <initializer_list>

namespace ostra::ui {

// Lays the controls side by side inside the frame, where its style keeps room for them below
// the caption, each as large as it is now. The frame takes its place, grown where the
// style needs more room than the design gave it.
void PlaceInFrame(QGroupBox* frame, std::initializer_list<QWidget*> controls, QRect place);

}  // namespace ostra::ui
