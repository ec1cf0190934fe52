#pragma once

#include "forms/AppEnvironment.h"

namespace ostra::forms {

// The system's own requests to end the program, through the platform's interrupt handler
// (platform/Interrupt.h), which is in place only while a run hears them.
class SystemEndRequests : public EndRequests {
  public:
    void Hear() override;
    void Ignore() override;
    bool Requested() const override;
};

}  // namespace ostra::forms
