/*
 * Describes the main window as data: one function fills a table with the window's own properties,
 * its controls and its tab order, and the other builds that table once and hands out the same
 * constant object from then on. Controls refer to one another by their numbers in
 * MainFormControls, for the parent they lie on or the neighbour they follow, so that enum and this
 * table have to change together. Nothing here creates a window or handles an event.
 */
#include "forms/MainFormTable.h"

// The tables name only what differs from a control's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ostra::forms {

namespace {

// VCL's splitters keep 30 pixels for the controls beside them.
constexpr int kSplitterMinSize = 30;

FormTable MakeMainFormTable() {
    using C = MainFormControls;
    FormTable table;
    table.Name = "MainForm";
    // The places below add up to this size: across, tree 137 + splitter 4 + Panel1 489 = 630;
    // down, 388 + Panel2's 63 = 451. A change here needs matching changes in those rectangles.
    table.ClientSize = {630, 451};
    table.Resizable = true;
    // Equal to the design size, so the window can grow but not shrink below the layout given here.
    table.MinimumClientSize = {630, 451};
    table.Font = {"MS Sans Serif", 11};
    table.Position = FormPosition::kDesktopCentre;
    table.EnterPressesFocusedButton = true;
    // Entries stand in the order of the enum, and a parent comes before its children. A place
    // counts from the parent's corner: Memo at 0, 0 lies in Panel1, which itself starts at 141.
    // Inside Panel1, 137 + 4 + 247 again fill the height of 388.
    table.Controls = {
        {.Id = C::TreeView,
         .Name = "TreeView",
         .Kind = ControlKind::kTreeView,
         .Place = {0, 0, 137, 388},
         .Alignment = Align::kLeft,
         .Border = true,
         .Indent = 19,
         .HotTrack = true},
        {.Id = C::Splitter2,
         .Name = "Splitter2",
         .Kind = ControlKind::kSplitter,
         .Place = {137, 0, 4, 388},
         .Alignment = Align::kLeft,
         .MinSize = kSplitterMinSize},
        {.Id = C::Panel1,
         .Name = "Panel1",
         .Kind = ControlKind::kPanel,
         .Place = {141, 0, 489, 388},
         .Font = FontStyle{"Arial", 27},
         .Alignment = Align::kClient},
        {.Id = C::Memo,
         .Name = "Memo",
         .Kind = ControlKind::kMemo,
         .Parent = C::Panel1,
         .Place = {0, 0, 489, 137},
         .Font = FontStyle{"MS Sans Serif", 13},
         .Alignment = Align::kTop,
         .TabStop = false,
         .ReadOnly = true,
         .VerticalScrollBar = true,
         .FaceColour = true},
        {.Id = C::Splitter1,
         .Name = "Splitter1",
         .Kind = ControlKind::kSplitter,
         .Parent = C::Panel1,
         .Place = {0, 137, 489, 4},
         .Alignment = Align::kTop,
         .MinSize = kSplitterMinSize},
        {.Id = C::ImagePanel,
         .Name = "ImagePanel",
         .Kind = ControlKind::kPanel,
         .Parent = C::Panel1,
         .Place = {0, 141, 489, 247},
         .Alignment = Align::kClient,
         .Border = true},
        {.Id = C::Image,
         .Name = "Image",
         .Kind = ControlKind::kPicture,
         .Parent = C::ImagePanel,
         .Place = {0, 0, 485, 243},
         .Alignment = Align::kClient},
        {.Id = C::Panel2,
         .Name = "Panel2",
         .Kind = ControlKind::kPanel,
         .Place = {0, 388, 630, 63},
         .Alignment = Align::kBottom},
        {.Id = C::GroupBox2,
         .Name = "GroupBox2",
         .Kind = ControlKind::kGroupBox,
         .Parent = C::Panel2,
         .Place = {8, 6, 137, 49},
         .Caption = "Serial Port"},
        // Wide enough for a Linux name such as SIM:ATmega2560 or ttyUSB10.
        {.Id = C::PortBox,
         .Name = "PortBox",
         .Kind = ControlKind::kComboBox,
         .Parent = C::GroupBox2,
         .Place = {8, 20, 65, 21},
         .Width = WidthRule::kFitSample,
         .Sample = "SIM:ATmega2560",
         .TabStop = false},
        {.Id = C::CheckButton,
         .Name = "CheckButton",
         .Kind = ControlKind::kButton,
         .Parent = C::GroupBox2,
         .Place = {80, 16, 49, 25},
         .Caption = "Check",
         .TabStop = false},
        // Beside the port's frame, however wide the port's name made it.
        {.Id = C::ButtonHomepage,
         .Name = "ButtonHomepage",
         .Kind = ControlKind::kButton,
         .Parent = C::Panel2,
         .Place = {209, 12, 97, 41},
         .Caption = "Brelo Support",
         .After = C::GroupBox2,
         .AfterGap = 9,
         .Enabled = false},
        // In the free room before "Update Firmware", so that no control of the design moves
        // for it.
        {.Id = C::InstalledButton,
         .Name = "InstalledButton",
         .Kind = ControlKind::kButton,
         .Parent = C::Panel2,
         .Place = {317, 20, 60, 25},
         .Caption = "Installed",
         .After = C::ButtonHomepage,
         .AfterGap = 11,
         .TabStop = false},
        {.Id = C::ButtonUpdate,
         .Name = "ButtonUpdate",
         .Kind = ControlKind::kButton,
         .Parent = C::Panel2,
         .Place = {444, 12, 97, 41},
         .Caption = "Update Firmware",
         .Anchors = kAnchorRight | kAnchorTop},
        {.Id = C::ExitButton,
         .Name = "ExitButton",
         .Kind = ControlKind::kButton,
         .Parent = C::Panel2,
         .Place = {550, 12, 73, 41},
         .Caption = "Exit",
         .Anchors = kAnchorRight | kAnchorTop},
        {.Id = C::ChangeDelay,
         .Name = "ChangeDelay",
         .Kind = ControlKind::kTimer,
         .IntervalMs = 50},
    };
    // Tab starts at the update button. The memo, the port box, "Check" and "Installed" have
    // TabStop off and are left out here, so a control that gains a tab stop needs a place in this
    // list too.
    table.TabOrder = {C::ButtonUpdate, C::ExitButton, C::ButtonHomepage, C::TreeView};
    return table;
}

}  // namespace

// The table is built at the first call, and C++ runs that initialization once even when several
// threads arrive together. The reference stays valid until static objects are destroyed at the
// program's end.
const FormTable& MainFormDesign() {
    static const FormTable table = MakeMainFormTable();
    return table;
}

}  // namespace ostra::forms
