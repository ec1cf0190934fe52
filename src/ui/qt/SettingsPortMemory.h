#pragma once

#include "forms/PortMemory.h"

namespace ostra::ui {

// The remembered port in the per-user settings of "BRELO"/"KD-Programmer", value "ComPort":
// on Windows the registry key HKEY_CURRENT_USER\Software\BRELO\KD-Programmer, elsewhere the
// platform's settings file. The only class that touches QSettings.
class SettingsPortMemory : public forms::PortMemory {
  public:
    std::string Read() override;
    void Write(const std::string& port) override;
};

}  // namespace ostra::ui
