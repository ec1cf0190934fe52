#pragma once

#include <filesystem>
#include <string>

namespace ostra {

// Appends bytes to a regular file with one write in append mode, so that writers in other
// processes never interleave within them, and has them on disk when this returns. Creates the
// file (not its folder). A file whose last byte is no line end (a line torn by a full disk or a
// crash) first gets one, so that the bytes start a line of their own. Anything but a regular
// file (a folder, a FIFO, a device) is refused at once, without waiting for a reader. Throws
// std::runtime_error with the path and the system's reason, e.g. "No space left on device".
void AppendDurably(const std::filesystem::path& path, const std::string& bytes);

}  // namespace ostra
