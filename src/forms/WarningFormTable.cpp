/*
 * Describes the confirmation dialog as data: its window, its controls with their places, and the
 * order in which Tab reaches them. WarningFormDesign builds the table once and hands out the same
 * object on each call.
 */
#include "forms/WarningFormTable.h"

// The tables name only what differs from a control's defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ostra::forms {

namespace {

FormTable MakeWarningFormTable() {
    using C = WarningFormControls;
    FormTable table;
    table.Name = "WarningForm";
    table.Caption = "BRELO KD Firmware Programmer";
    table.ClientSize = {691, 296};
    table.Font = {"MS Sans Serif", 11};
    table.Position = FormPosition::kDesktopCentre;
    table.CloseOnEscape = true;
    table.EnterPressesFocusedButton = true;
    // The entries follow the order of the WarningFormControls enum. A place reads as left, top,
    // width, height: both labels end at 421 (72 + 349 and 168 + 253), a little short of the edit
    // field at 432.
    table.Controls = {
        {.Id = C::Image,
         .Name = "Image",
         .Kind = ControlKind::kPicture,
         .Place = {16, 8, 54, 225},
         .Picture = "exclamation"},
        {.Id = C::Memo,
         .Name = "Memo",
         .Kind = ControlKind::kMemo,
         .Place = {88, 8, 593, 225},
         .Font = FontStyle{"Courier", 13, false, true},
         .TabStop = false,
         .ReadOnly = true,
         .VerticalScrollBar = true,
         .Border = true},
        {.Id = C::Bevel1, .Name = "Bevel1", .Kind = ControlKind::kBevel, .Place = {8, 241, 673, 7}},
        {.Id = C::Label1,
         .Name = "Label1",
         .Kind = ControlKind::kLabel,
         .Place = {72, 255, 349, 13},
         .Caption = "Geben Sie JA ein wenn alle Sicherheitsmasnahmen getroffen wurden :",
         .TextAlignment = TextAlign::kRight,
         .Width = WidthRule::kFitCaption},
        {.Id = C::Label2,
         .Name = "Label2",
         .Kind = ControlKind::kLabel,
         .Place = {168, 271, 253, 13},
         .Caption = "Enter YES if all precautions have been taken :",
         .TextAlignment = TextAlign::kRight,
         .Width = WidthRule::kFitCaption},
        {.Id = C::Edit, .Name = "Edit", .Kind = ControlKind::kEdit, .Place = {432, 260, 57, 21}},
        {.Id = C::BtnOk,
         .Name = "BtnOk",
         .Kind = ControlKind::kButton,
         .Place = {504, 258, 81, 25},
         .Caption = "OK",
         .DefaultButton = true},
    };
    // The memo is left out here and has its tab stop turned off as well.
    table.TabOrder = {C::Edit, C::BtnOk};
    return table;
}

}  // namespace

const FormTable& WarningFormDesign() {
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // valid for a form that holds it.
    static const FormTable table = MakeWarningFormTable();
    return table;
}

}  // namespace ostra::forms
