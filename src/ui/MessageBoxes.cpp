/*
 * Shows the program's message boxes through one helper, each call blocking in a nested event loop
 * until the user has closed the box.
 */
#include "ui/MessageBoxes.h"

#include <QMessageBox>

#include "platform/InstanceMessage.h"

namespace ostra::ui {

namespace {

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

void ShowInformationBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text);
}

// Looks like the error box but carries the application's title. The message is read as UTF-8, so
// other encodings would show wrong characters.
void ShowFailure(QWidget* parent, const std::string& message) {
    ShowBox(parent, QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
            QString::fromStdString(message));
}

}  // namespace ostra::ui
