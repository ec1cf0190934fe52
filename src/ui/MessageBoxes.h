#pragma once

#include <QString>
#include <exception>
#include <string>

class QWidget;

namespace ostra::ui {

// The platform's standard modal boxes, each with the single button OK.
void ShowInformationBox(QWidget* parent, const QString& text);
void ShowErrorBox(QWidget* parent, const QString& text);
// The plain message box, captioned with the application's title.
void ShowPlainMessage(QWidget* parent, const QString& text);
// What the general error display shows for a failure that is not a link error.
void ShowFailure(QWidget* parent, const std::string& message);

// Runs an event handler; a failure that escapes it is shown and the program goes on.
template <typename Handler>
void Guarded(QWidget* parent, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowFailure(parent, failure.what());
    }
}

}  // namespace ostra::ui
