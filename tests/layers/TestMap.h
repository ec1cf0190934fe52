#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ostra::layers {

// The project's paths that a text names, e.g. src/cli/main.cpp or tests/cli/CliUsageTest.cpp:
// words under src/, tests/, fuzz/, bench/ or docs/, with "/" and relative to the project. A word
// with a wildcard or a placeholder (tests/cli/Pty*Test.cpp, tests/<folder>/) names no path.
std::set<std::string> PathsNamedIn(const std::string& text);

// Every source file under projectRoot/src (a .cpp, or a .cpp.in the build makes one from) whose
// tests a reader can find neither by name, a tests/…/<Name>Test.cpp for the file's name up to
// its first dot, nor in the map, which names it by its path. Relative to projectRoot, sorted.
std::vector<std::string> FindSourcesWithoutTests(const std::filesystem::path& projectRoot,
                                                 const std::set<std::string>& mapped);

// The paths of named that are not in the project: a map that has fallen behind.
std::vector<std::string> FindMissingPaths(const std::filesystem::path& projectRoot,
                                          const std::set<std::string>& named);

}  // namespace ostra::layers
