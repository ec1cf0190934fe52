#pragma once

#include "ui/win32/Win32Api.h"

#include <string>

#include "forms/FormWindow.h"

namespace ostra::ui {

// The window class of the question box, for whoever looks for it on the desktop.
inline constexpr const wchar_t* kChoiceBoxClass = L"OstraChoice";

// The platform's standard modal box with the single button OK, over owner (none: over the
// desktop).
void ShowMessageBox(HWND owner, forms::MessageKind kind, const std::string& caption,
                    const std::string& text);
// Asks the question in a modal box over owner (none: over the desktop) with two buttons worded
// yes and no, and returns true for yes. Unlike a message box it has no default button: Enter and
// Escape answer nothing and the close box is off, so that a key meant for the window behind
// cannot decide; the user clicks an answer, or tabs to one and presses it.
bool AskChoice(HWND owner, const std::string& caption, const std::string& text,
               const std::string& yes, const std::string& no);
// What the general error display shows for a failure outside any window's event.
void ShowFailure(HWND owner, const std::string& message);

}  // namespace ostra::ui
