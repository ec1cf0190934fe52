#pragma once

namespace ostra::ui {

// The program: hands over to a running one, or creates the three windows and runs until the
// confirmation dialog or the main window ends it. Returns 0, or 2 for a usage error.
int RunApplication(int argc, char** argv);

}  // namespace ostra::ui
