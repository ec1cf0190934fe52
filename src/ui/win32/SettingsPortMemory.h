#pragma once

#include "forms/PortMemory.h"

namespace ostra::ui {

// The remembered port as the string value "ComPort" under
// HKEY_CURRENT_USER\Software\BRELO\KD-Programmer, in the 64-bit view of the registry.
class SettingsPortMemory : public forms::PortMemory {
  public:
    std::string Read() override;
    void Write(const std::string& port) override;
};

}  // namespace ostra::ui
