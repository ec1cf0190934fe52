#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace ostra::ui {

// Catalog and firmware texts are 8-bit (UTF-8 or Windows-1252); the controls get them decoded.
QString FromCatalog(const std::string& text);
QStringList FromCatalog(const std::vector<std::string>& lines);

// What the user typed or picked, as the core takes it (UTF-8).
std::string ToCore(const QString& text);

// Upper case the way the user's locale writes it, nothing trimmed.
QString LocaleUpper(const QString& text);

}  // namespace ostra::ui
