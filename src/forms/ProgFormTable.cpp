/*
 * Describes the programming dialog as data: a status line, a progress bar, the chip's name, one
 * button and a log, plus the timer that begins the work. One function fills the table and the
 * other keeps it as a single constant object. The captions of the status line and the chip are
 * starting values, which TProgForm::FormShow replaces at each showing.
 */
#include "forms/ProgFormTable.h"

// The tables name only what differs from a control's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ostra::forms {

namespace {

FormTable MakeProgFormTable() {
    using C = ProgFormControls;
    FormTable table;
    table.Name = "ProgForm";
    table.Caption = "Programming...";
    // The memo is the lowest control and ends at 159 + 100 = 259, which leaves 8 below it.
    table.ClientSize = {410, 267};
    table.Font = {"MS Sans Serif", 11};
    table.Position = FormPosition::kOwnerCentre;
    // Escape meets TProgForm::OnCloseQuery, which refuses while a run is busy and remembers the
    // request until the run has ended.
    table.CloseOnEscape = true;
    // Enter must never abort a run by accident; the form makes "Close" the default button.
    table.EnterPressesFocusedButton = false;
    const FontStyle labelFont{"MS Sans Serif", 13};
    // StartTimer begins the work 200 ms after FormShow starts it; its handler stops it first, so
    // one showing gives one run or reading.
    table.Controls = {
        {.Id = C::GroupBox1,
         .Name = "GroupBox1",
         .Kind = ControlKind::kGroupBox,
         .Place = {8, 8, 393, 49},
         .Caption = "Status"},
        {.Id = C::StatusLabel,
         .Name = "StatusLabel",
         .Kind = ControlKind::kLabel,
         .Parent = C::GroupBox1,
         .Place = {8, 21, 369, 20},
         .Caption = "Ready",
         .Font = FontStyle{"MS Sans Serif", 16, true}},
        {.Id = C::GroupBox2,
         .Name = "GroupBox2",
         .Kind = ControlKind::kGroupBox,
         .Place = {8, 64, 393, 49},
         .Caption = "Progress"},
        {.Id = C::ProgressBar,
         .Name = "ProgressBar",
         .Kind = ControlKind::kProgressBar,
         .Parent = C::GroupBox2,
         .Place = {8, 24, 377, 17},
         .Smooth = true},
        // The chip's name follows the caption wherever the platform's font ends it.
        {.Id = C::Label1,
         .Name = "Label1",
         .Kind = ControlKind::kLabel,
         .Place = {16, 128, 68, 16},
         .Caption = "Chip Type: ",
         .Font = labelFont,
         .Width = WidthRule::kFitCaption},
        {.Id = C::ChipLabel,
         .Name = "ChipLabel",
         .Kind = ControlKind::kLabel,
         .Place = {84, 128, 96, 16},
         .Caption = "XXXXXXXXXXXX",
         .Font = labelFont,
         .After = C::Label1,
         .EndsBefore = C::CloseButton},
        {.Id = C::CloseButton,
         .Name = "CloseButton",
         .Kind = ControlKind::kButton,
         .Place = {288, 120, 105, 33},
         .Caption = "Abort"},
        {.Id = C::Memo,
         .Name = "Memo",
         .Kind = ControlKind::kMemo,
         .Place = {8, 159, 394, 100},
         .ReadOnly = true,
         .VerticalScrollBar = true,
         .Border = true},
        {.Id = C::StartTimer, .Name = "StartTimer", .Kind = ControlKind::kTimer, .IntervalMs = 200},
    };
    return table;
}

}  // namespace

// Built at the first call, then shared; callers get a reference to the same table.
const FormTable& ProgFormDesign() {
    static const FormTable table = MakeProgFormTable();
    return table;
}

}  // namespace ostra::forms
