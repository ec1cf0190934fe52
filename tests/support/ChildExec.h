#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace ostra::test {

// In a forked child: becomes the program with these arguments, or ends with 127 when it
// cannot be started.
[[noreturn]] inline void ExecInChild(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

}  // namespace ostra::test
