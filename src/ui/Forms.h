#pragma once

namespace ostra::ui {

class TWarningForm;
class TMainForm;
class TProgForm;

// The program's three windows, created at start in this order and living until its end. Each
// window reaches the others only through here.
struct Forms {
    TWarningForm* WarningForm = nullptr;
    TMainForm* MainForm = nullptr;
    TProgForm* ProgForm = nullptr;
};

}  // namespace ostra::ui
