#pragma once

#include <memory>
#include <string>

#include "forms/AppEnvironment.h"
#include "forms/Program.h"
#include "ui/win32/ApplicationWindow.h"
#include "ui/win32/SessionEndRequests.h"
#include "ui/win32/Win32Toolkit.h"

namespace ostra::ui {

// The program's windows on Win32: the three forms, and the hidden application window that
// other programs find by the title "BRELO Ostra". A version code sent as WM_COPYDATA to it or
// to the main window selects the item; either answers 1. A logoff during a run stops the run
// (SessionEndRequests): the windows set the environment's end requests to the session's.
class ProgramWindows {
  public:
    // catalogNote (forms/CatalogCaption.h): which catalog the main window shows when it is not
    // the one beside the program. Callers find the main window by its whole title, so the
    // note goes into a line at the window's foot rather than into its caption.
    ProgramWindows(forms::AppEnvironment& environment, Win32Toolkit& toolkit,
                   const std::string& catalogNote = {});

    forms::Program& Program() { return program_; }
    HWND ApplicationHandle() const { return application_->Handle(); }
    // The window the user works in comes forward; a minimised one only flashes.
    void BringToFront();

  private:
    void SelectByCode(const std::string& code);
    // The window the user works in; null while none is shown.
    Win32FormWindow* FrontWindow() const;

    Win32Toolkit& toolkit_;
    SessionEndRequests sessionEnds_;
    forms::Program program_;
    std::unique_ptr<ApplicationWindow> application_;
};

}  // namespace ostra::ui
