/*
 * Passes each call straight to the platform's interrupt functions and keeps no state of its own.
 */
#include "forms/SystemEndRequests.h"

#include "platform/Interrupt.h"

namespace ostra::forms {

void SystemEndRequests::Hear() {
    InstallInterruptHandler();
}

void SystemEndRequests::Ignore() {
    RemoveInterruptHandler();
}

bool SystemEndRequests::Requested() const {
    return InterruptRequested();
}

}  // namespace ostra::forms
