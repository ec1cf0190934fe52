/*
 * Makes the forms' fonts, with the application's default font or the system's fixed-pitch font
 * standing in for a family that is not installed.
 */
#include "ui/qt/FormFonts.h"

#include <QFontDatabase>

namespace ostra::ui {

QFont DesignFont(const QString& family, int pixelHeight, bool bold) {
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : QFont();
    // Pixels, not points, keep the text in proportion to pixel-based layouts.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFont FixedPitchFont(const QString& family, int pixelHeight) {
    QFont font = QFontDatabase::hasFamily(family)
                     ? QFont(family)
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace ostra::ui
