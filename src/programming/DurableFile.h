#pragma once

#include <filesystem>
#include <string>

namespace ostra {

// Replaces a file so that it is either wholly the new text or untouched, and on disk when this
// returns: temporary file, fsync, rename, fsync of the folder. Throws std::runtime_error with the
// path and the reason.
void WriteFileDurably(const std::filesystem::path& path, const std::string& content);

}  // namespace ostra
