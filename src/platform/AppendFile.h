#pragma once

#include <filesystem>
#include <string>

namespace ostra {

// Appends bytes to a file with one write in append mode, so that writers in other processes
// never interleave within them, and has them on disk when this returns. Creates the file (not
// its folder). Throws std::runtime_error with the path and the reason.
void AppendDurably(const std::filesystem::path& path, const std::string& bytes);

}  // namespace ostra
