#pragma once

#include <memory>

#include "forms/AppEnvironment.h"
#include "forms/FormWindow.h"
#include "forms/Forms.h"
#include "forms/MainForm.h"
#include "forms/ProgForm.h"
#include "forms/WarningForm.h"

namespace ostra::forms {

// The program's three windows on a toolkit, created in the program's order (the confirmation
// dialog first, so that it is the program's main window) and living until its end.
class ProgramWindows {
  public:
    ProgramWindows(AppEnvironment& environment, Toolkit& toolkit);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The confirmation dialog comes up; the rest follows from the user's answer.
    void Start() { warningForm_->Show(); }

    TWarningForm& WarningForm() { return *warningForm_; }
    TMainForm& MainForm() { return *mainForm_; }
    TProgForm& ProgForm() { return *progForm_; }
    // The window the user works in: the programming dialog while it is shown, else the main
    // window, else the confirmation dialog; null while none is shown.
    FormWindow* FrontWindow();

  private:
    Forms forms_;
    std::unique_ptr<TWarningForm> warningForm_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TProgForm> progForm_;
};

}  // namespace ostra::forms
