#pragma once

#include "forms/ProgramWindows.h"

namespace ostra::ui {

class InstanceServer;
class SessionEndRequests;
class Win32Toolkit;

// What the windows do with the messages of other programs: a version code selects an item,
// whether it was sent as WM_COPYDATA to the server's window or to the main window (either
// answers 1), and a later start of the program brings this one to the front.
void ConnectInstanceRequests(InstanceServer& server, forms::ProgramWindows& program);

// What the windows do with what the system tells the server's window: a session's end is asked
// of sessionEnds, over the window the user works in, and ports that come and go reach the
// toolkit's watcher. The environment's end requests must be sessionEnds.
void ConnectSystemRequests(InstanceServer& server, forms::ProgramWindows& program,
                           Win32Toolkit& toolkit, SessionEndRequests& sessionEnds);

// The window the user works in comes forward; a minimised one only flashes.
void BringToFront(forms::ProgramWindows& program);

}  // namespace ostra::ui
