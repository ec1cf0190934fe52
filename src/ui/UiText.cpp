/*
 * Converts between the core's 8-bit strings and Qt's, decoding catalog text on the way in and
 * writing UTF-8 on the way out.
 */
#include "ui/UiText.h"

#include <QLocale>

#include "catalog/CatalogText.h"

namespace ostra::ui {

QString FromCatalog(const std::string& text) {
    return QString::fromStdString(catalog::DecodeCatalogText(text));
}

QStringList FromCatalog(const std::vector<std::string>& lines) {
    QStringList decoded;
    for (const std::string& line : lines) {
        decoded << FromCatalog(line);
    }
    return decoded;
}

std::string ToCore(const QString& text) {
    return text.toStdString();
}

QString LocaleUpper(const QString& text) {
    // QString::toUpper would ignore the locale.
    return QLocale().toUpper(text);
}

}  // namespace ostra::ui
