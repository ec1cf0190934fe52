#pragma once

#include "forms/ControlTable.h"

namespace ostra::forms {

// The main window's controls, by their numbers in its table.
struct MainFormControls {
    enum : ControlId {
        TreeView,
        Splitter2,
        Panel1,
        Memo,
        Splitter1,
        ImagePanel,
        Image,
        Panel2,
        GroupBox2,
        PortBox,
        CheckButton,
        ButtonHomepage,
        // Beside "Check": reads which version the board holds for the selected item.
        InstalledButton,
        ButtonUpdate,
        ExitButton,
        // Reports a selection change of the tree 50 ms after the last one.
        ChangeDelay,
        kControlCount
    };
};

const FormTable& MainFormDesign();

}  // namespace ostra::forms
