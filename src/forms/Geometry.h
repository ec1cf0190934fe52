#pragma once

namespace ostra::forms {

// Places and sizes in pixels at 96 dpi; a toolkit scales them to its screen.

struct Size {
    int Width = 0;
    int Height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    // The first column and row past the rectangle.
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const Rect&) const = default;
};

// How far in from each edge a frame keeps its children: its border, and a group box's caption.
struct Insets {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const Insets&) const = default;
};

}  // namespace ostra::forms
