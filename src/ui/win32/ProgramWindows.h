#pragma once

#include <memory>
#include <string>

#include "forms/AppEnvironment.h"
#include "forms/Program.h"
#include "ui/win32/ApplicationWindow.h"
#include "ui/win32/Win32Toolkit.h"

namespace ostra::ui {

// The program's windows on Win32: the three forms, and the hidden application window that
// other programs find by the title "BRELO Ostra". A version code sent as WM_COPYDATA to it or
// to the main window selects the item; either answers 1.
class ProgramWindows {
  public:
    ProgramWindows(forms::AppEnvironment& environment, Win32Toolkit& toolkit);

    forms::Program& Program() { return program_; }
    HWND ApplicationHandle() const { return application_->Handle(); }
    // The window the user works in comes forward; a minimised one only flashes.
    void BringToFront();

  private:
    void SelectByCode(const std::string& code);

    Win32Toolkit& toolkit_;
    forms::Program program_;
    std::unique_ptr<ApplicationWindow> application_;
};

}  // namespace ostra::ui
