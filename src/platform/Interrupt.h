#pragma once

#include <string>

namespace ostra {

// Ctrl-C asks the running job to stop at its next report, or at once while it waits on the line;
// a second Ctrl-C ends the tool at once, after printing the farewell text, if any, on stdout.
void InstallInterruptHandler();
bool InterruptRequested();
// What a second Ctrl-C must still tell (where the device's EEPROM is kept). Empty: nothing.
void SetInterruptFarewell(const std::string& text);

}  // namespace ostra
