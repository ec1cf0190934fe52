#pragma once

#include <filesystem>
#include <string>

namespace ostra {

// Writes a whole file so that nothing is lost on the way, and throws std::runtime_error with the
// path and the reason when it cannot:
// - a regular file, or a path where nothing is yet, is replaced all at once: temporary file,
//   fsync, rename, fsync of the folder; it is either wholly the new content or untouched. An
//   existing file keeps its permissions; a new one gets newFilePermissions less the umask.
// - a symbolic link is followed, and its target is written as above; the link stays.
// - anything else that takes writes (a device, a FIFO) is written into directly, never replaced.
void WriteFileDurably(const std::filesystem::path& path, const std::string& content,
                      std::filesystem::perms newFilePermissions = std::filesystem::perms(0666));

// Writes a new file under path and never replaces anything that is there: the whole content
// appears at once under the name (temporary file, fsync, then a move that fails when the name is
// taken), and the folder is synced. Returns false, leaving no trace, when the name is taken;
// throws std::runtime_error with the path and the reason for any other failure. The file gets
// newFilePermissions less the umask.
bool CreateNewFileDurably(const std::filesystem::path& path, const std::string& content,
                          std::filesystem::perms newFilePermissions = std::filesystem::perms(0666));

}  // namespace ostra
