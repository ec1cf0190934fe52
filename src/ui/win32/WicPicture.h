#pragma once

#include "ui/win32/Win32Api.h"

#include <string>

namespace ostra::ui {

// A picture file (JPEG, BMP, PNG, GIF: what the Windows Imaging Component reads) as a 32-bit
// bitmap with premultiplied alpha; null when the file is missing or no picture.
HBITMAP LoadPictureFile(const std::wstring& path);

// Draws the bitmap into area, scaled to fit with its proportions kept and centred.
void DrawPictureFitted(HDC target, HBITMAP picture, const RECT& area);

}  // namespace ostra::ui
