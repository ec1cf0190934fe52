#pragma once

#include "ui/win32/Win32Api.h"

#include "forms/AppEnvironment.h"

namespace ostra::ui {

// A logoff or shutdown as a program without a console hears it: the system asks each top-level
// window whether the session may end (WM_QUERYENDSESSION). While a run goes on the answer is
// "not yet", with a reason the system shows beside the program; the run stops at its next block
// as Abort stops it, names the EEPROM backup, records itself, and the program ends, so that the
// user's next logoff goes through. At any other time the session ends as the system has it.
class SessionEndRequests : public forms::EndRequests {
  public:
    void Hear() override;
    void Ignore() override;
    bool Requested() const override;

    // The answer to WM_QUERYENDSESSION; window is the one the system names the reason for.
    bool MayEndSession(HWND window);

  private:
    bool hearing_ = false;
    bool requested_ = false;
    HWND blocked_ = nullptr;
};

}  // namespace ostra::ui
