#pragma once

#include <string>
#include <vector>

namespace ostra::forms {

// What the desktop program was asked for on its command line.
struct CommandLine {
    bool Help = false;
    bool Version = false;
    // The catalog named with --catalog; empty when none was.
    std::string Catalog;
    // The first argument that is no option: a version code that selects an item.
    std::string VersionCode;
    // Why the command line cannot be used; empty when it can.
    std::string Error;
};

// The arguments after the program's name. Single-dash arguments other than -h are left alone,
// so that a version code, or an option of the window system's, reads as before.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints.
std::string CommandLineHelp();

}  // namespace ostra::forms
