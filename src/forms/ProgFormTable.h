#pragma once

#include "forms/ControlTable.h"

namespace ostra::forms {

// The programming dialog's controls, by their numbers in its table.
struct ProgFormControls {
    enum : ControlId {
        GroupBox1,
        StatusLabel,
        GroupBox2,
        ProgressBar,
        Label1,
        ChipLabel,
        CloseButton,
        Memo,
        StartTimer,
        kControlCount
    };
};

const FormTable& ProgFormDesign();

}  // namespace ostra::forms
