#pragma once

#include <string>

#include "forms/FormWindow.h"

class QWidget;

namespace ostra::ui {

// The platform's standard modal box with the single button OK.
void ShowMessageBox(QWidget* parent, forms::MessageKind kind, const std::string& caption,
                    const std::string& text);
// A question with the buttons Yes and No, neither of them preselected; true for Yes.
bool AskYesNo(QWidget* parent, const std::string& caption, const std::string& text);
// The same with buttons that say what each answer does.
bool AskChoice(QWidget* parent, const std::string& caption, const std::string& text,
               const std::string& yes, const std::string& no);
// What the general error display shows for a failure outside any window's event.
void ShowFailure(QWidget* parent, const std::string& message);

}  // namespace ostra::ui
