#pragma once

#include <string>
#include <vector>

namespace ostra {

// What the tool needs from the platform's console and process, one source file per platform.

// Sets the console up for UTF-8 text and the status line's control sequences.
void PrepareConsole();
// The command line as UTF-8 texts, the program's name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// The tool's own path, UTF-8, with "/" between folders; empty when the system does not say.
std::string ExecutablePath();
// Whether stderr shows on a terminal that redraws a line in place.
bool StderrIsTerminal();
// Whether stdout and stderr are a terminal (a console on Windows), where control characters in
// a text would act instead of show.
bool StdoutShowsOnTerminal();
bool StderrShowsOnTerminal();

}  // namespace ostra
