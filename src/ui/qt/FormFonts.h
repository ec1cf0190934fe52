#pragma once

#include <QFont>
#include <QString>

namespace ostra::ui {

// A font by the name the windows were designed with; where the machine lacks it, the
// platform's default family of the same height takes its place.
QFont DesignFont(const QString& family, int pixelHeight, bool bold = false);
// A fixed-pitch font, such as "Courier".
QFont FixedPitchFont(const QString& family, int pixelHeight);

}  // namespace ostra::ui
