/*
 * Creates the three windows, enters each in the shared forms_ once it exists, and finds the one in
 * front.
 */
#include "forms/ProgramWindows.h"

namespace ostra::forms {

ProgramWindows::ProgramWindows(AppEnvironment& environment, Toolkit& toolkit) {
    warningForm_ = std::make_unique<TWarningForm>(environment, toolkit, forms_);
    forms_.WarningForm = warningForm_.get();
    mainForm_ = std::make_unique<TMainForm>(environment, toolkit, forms_);
    forms_.MainForm = mainForm_.get();
    // The main window must exist by now, since its window becomes the dialog's owner.
    progForm_ = std::make_unique<TProgForm>(environment, toolkit, mainForm_->Window());
    forms_.ProgForm = progForm_.get();
}

ProgramWindows::~ProgramWindows() = default;

FormWindow* ProgramWindows::FrontWindow() {
    // The order decides: the first visible window wins, even with others visible behind it.
    for (Form* form : {static_cast<Form*>(progForm_.get()), static_cast<Form*>(mainForm_.get()),
                       static_cast<Form*>(warningForm_.get())}) {
        if (form->Window().Visible()) {
            return &form->Window();
        }
    }
    return nullptr;
}

}  // namespace ostra::forms
