#pragma once

namespace ostra::forms {

class TWarningForm;
class TMainForm;
class TProgForm;

// The program's three windows, created at start in this order and living until its end. Each
// window's form reaches the others only through here.
struct Forms {
    TWarningForm* WarningForm = nullptr;
    TMainForm* MainForm = nullptr;
    TProgForm* ProgForm = nullptr;
};

}  // namespace ostra::forms
