#pragma once

#include <cstdint>
#include <string>

#include "forms/ProgramWindows.h"

namespace ostra::ui {

class InstanceServer;

// What the windows do with the messages of other programs: a version code selects an item,
// a later start of the program brings this one to the front, anything else is ignored.
void ConnectInstanceRequests(InstanceServer& server, forms::ProgramWindows& program);

void HandleInstanceMessage(forms::ProgramWindows& program, uint32_t kind, const std::string& text);

// The window the user works in comes forward; a minimised one stays minimised and only asks
// for attention.
void BringToFront(forms::ProgramWindows& program);

}  // namespace ostra::ui
