#pragma once

#include <string>

namespace ostra {

// The ways the world asks a running job to stop, all heard the same way: the job stops at its
// next report, or at once while it waits on the line, and still says where the device's EEPROM
// is kept and records the run.
// - Ctrl-C, SIGTERM, and SIGHUP (a closed terminal, a dropped ssh session);
// - on Windows, Ctrl-C or Ctrl-Break, a closed console window, a logoff or a shutdown.
// A second Ctrl-C or SIGTERM ends the tool at once, after printing the farewell text, if any, on
// stdout. A hangup never does: a closing terminal may send it twice. SIGPIPE is ignored, so that
// a write to a closed pipe fails as an error the job can report instead of killing the tool.
// A signal that was ignored when the tool started (nohup, a shell's background job) stays so.
void InstallInterruptHandler();
// Gives the signals (the console's events) back to what they did before the handler came:
// for a program that hears them only while a job runs. A request already heard stays heard.
void RemoveInterruptHandler();
bool InterruptRequested();
// What a second Ctrl-C must still tell (where the device's EEPROM is kept). Empty: nothing.
void SetInterruptFarewell(const std::string& text);

}  // namespace ostra
