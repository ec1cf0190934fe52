#pragma once

#include "forms/ControlTable.h"

namespace ostra::forms {

// The confirmation dialog's controls, by their numbers in its table.
struct WarningFormControls {
    enum : ControlId { Image, Memo, Bevel1, Label1, Label2, Edit, BtnOk, kControlCount };
};

const FormTable& WarningFormDesign();

}  // namespace ostra::forms
