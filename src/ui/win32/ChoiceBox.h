#pragma once

#include "ui/win32/Win32Api.h"

#include <string>

namespace ostra::ui {

// The window class of the box, for whoever looks for it on the desktop.
inline constexpr const wchar_t* kChoiceBoxClass = L"OstraChoice";

// Asks the question in a modal box over owner (none: over the desktop) with two buttons worded
// yes and no, and returns true for yes. Unlike a message box it has no default button: Enter and
// Escape answer nothing and the close box is off, so that a key meant for the window behind
// cannot decide; the user clicks an answer, or tabs to one and presses it.
bool AskWithoutDefault(HWND owner, const std::wstring& caption, const std::wstring& text,
                       const std::wstring& yes, const std::wstring& no);

}  // namespace ostra::ui
