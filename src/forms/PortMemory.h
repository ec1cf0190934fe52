#pragma once

#include <string>

namespace ostra::forms {

// The one remembered setting: the serial port chosen last.
class PortMemory {
  public:
    virtual ~PortMemory() = default;
    // The empty text when nothing is remembered.
    virtual std::string Read() = 0;
    virtual void Write(const std::string& port) = 0;
};

}  // namespace ostra::forms
