#pragma once

#include <optional>
#include <string>
#include <vector>

#include "forms/Geometry.h"

namespace ostra::forms {

// A control's number in its window's table: its index there.
using ControlId = int;
// As a parent: the window's client area. As a reference to another control: none.
inline constexpr ControlId kWindow = -1;
inline constexpr ControlId kNoControl = -1;

enum class ControlKind {
    kLabel,
    kButton,
    kEdit,      // one line
    kMemo,      // several lines
    kComboBox,  // a list with an edit field
    kTreeView,
    kGroupBox,  // a frame with a caption
    kPanel,     // a plain area that holds other controls; its caption shows centred in it
    kSplitter,  // moves the border between the control before it and the rest
    kPicture,   // a picture file, or the built-in picture it names
    kProgressBar,
    kBevel,  // a separator line along its top edge
    kTimer,  // not shown: fires once, its interval after it was started
};

// How a control takes its place in its parent, as the design's form library aligns controls:
// the top edge's controls first, then the bottom's, the left's and the right's, each along
// the edge of what is left; the client control fills the rest.
enum class Align { kNone, kTop, kBottom, kLeft, kRight, kClient };

// The parent's edges a control without alignment keeps its distance to when the parent is
// resized.
enum Anchor : unsigned {
    kAnchorLeft = 1,
    kAnchorTop = 2,
    kAnchorRight = 4,
    kAnchorBottom = 8,
};

enum class TextAlign { kLeft, kRight, kCentre };

struct FontStyle {
    std::string Family;
    int PixelHeight = 11;
    bool Bold = false;
    // Any fixed-pitch font will do where the family is missing.
    bool FixedPitch = false;
    bool operator==(const FontStyle&) const = default;
};

// Where the platform's font writes a text wider than the design allowed for.
enum class WidthRule {
    kDesign,      // the design's width
    kFitCaption,  // at least the caption's width and 2; a right-aligned one grows to the left
    kFitSample,   // at least as wide as the control must be to show Sample whole
};

struct ControlEntry {
    ControlId Id = kNoControl;
    std::string Name;
    ControlKind Kind = ControlKind::kLabel;
    ControlId Parent = kWindow;
    // In the parent's client area, as designed.
    Rect Place;
    std::string Caption;
    // None: the parent's font.
    std::optional<FontStyle> Font;
    Align Alignment = Align::kNone;
    unsigned Anchors = kAnchorLeft | kAnchorTop;
    TextAlign TextAlignment = TextAlign::kLeft;
    WidthRule Width = WidthRule::kDesign;
    std::string Sample;
    // The left edge lies at least AfterGap past this sibling's right edge.
    ControlId After = kNoControl;
    int AfterGap = 0;
    // The right edge lies at most at this sibling's left edge.
    ControlId EndsBefore = kNoControl;
    bool TabStop = true;
    bool Enabled = true;
    bool ReadOnly = false;
    bool VerticalScrollBar = false;
    // Enter presses it wherever the focus is in the window.
    bool DefaultButton = false;
    // A single-line border around a panel or memo.
    bool Border = false;
    // The window's button-face colour behind the text instead of the edit colour.
    bool FaceColour = false;
    // A tree view's indent per level and whether an item lights up under the mouse.
    int Indent = 0;
    bool HotTrack = false;
    // A progress bar moves in one piece rather than in blocks.
    bool Smooth = false;
    int IntervalMs = 0;
    // A splitter keeps this much room for the controls on either side of it.
    int MinSize = 0;
    // The built-in picture a picture control shows: "exclamation".
    std::string Picture;
};

enum class FormPosition { kDesktopCentre, kOwnerCentre };

// One window: its frame and every control, in the order they are created (parents first).
struct FormTable {
    std::string Name;
    std::string Caption;
    Size ClientSize;
    // A resizable window never gets smaller than this; a dialog keeps ClientSize.
    bool Resizable = false;
    Size MinimumClientSize;
    FontStyle Font;
    FormPosition Position = FormPosition::kDesktopCentre;
    // Escape asks the window to close, as its close box does.
    bool CloseOnEscape = false;
    // Enter presses the button that has the focus; otherwise only the default button.
    bool EnterPressesFocusedButton = false;
    std::vector<ControlEntry> Controls;
    // The controls the Tab key visits, in this order; empty: the controls with a tab stop in
    // table order.
    std::vector<ControlId> TabOrder;

    const ControlEntry& operator[](ControlId id) const {
        return Controls.at(static_cast<std::size_t>(id));
    }
    // kNoControl when no control has the name.
    ControlId Find(const std::string& name) const;
    // The control's font, or the nearest parent's, or the window's.
    const FontStyle& FontOf(ControlId id) const;
    // The controls whose parent is parent, in table order.
    std::vector<ControlId> ChildrenOf(ControlId parent) const;
};

}  // namespace ostra::forms
