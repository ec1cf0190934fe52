#pragma once

#include "ui/win32/Win32Api.h"

#include <string>

namespace ostra::ui {

// The window classes Win32 lacks, registered once per process:
// - a panel that fills itself with the button face, may draw a one-pixel border and shows its
//   caption centred in its font;
// - a splitter, a bar the user drags; it tells its window (Win32FormWindow::SplitterMoved);
// - a picture, the red exclamation mark or a picture file scaled to fit and centred; mouse
//   presses go to its window (Win32FormWindow::PictureMouseDown and ...DoubleClicked).
extern const wchar_t* const kPanelClass;
extern const wchar_t* const kSplitterClass;
extern const wchar_t* const kPictureClass;
void RegisterCustomControls();

// The splitter's direction: a vertical bar moves left and right.
void SetSplitterVertical(HWND splitter, bool vertical);
// The picture control's contents: the exclamation mark, or a bitmap that it then owns (null
// shows nothing).
void SetExclamation(HWND picture);
void SetPictureBitmap(HWND picture, HBITMAP bitmap);
// A panel's border line.
void SetPanelBorder(HWND panel, bool border);

}  // namespace ostra::ui
