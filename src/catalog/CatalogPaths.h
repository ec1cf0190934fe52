#pragma once

#include <string>

namespace ostra::catalog {

// The catalog beside an executable: the same path with ".INI" in place of the file name's
// extension, or appended where the name has none.
std::string CatalogPathForExecutable(const std::string& executablePath);

// The folder part of a path, without a trailing separator; "." for a bare file name.
std::string FolderOf(const std::string& path);

// Where an item's files lie: the catalog's folder, the fixed subfolder, then the catalog
// value as written, with "\" read as a folder separator.
std::string FirmwarePath(const std::string& catalogFolder, const std::string& firmwareValue);
std::string PicturePath(const std::string& catalogFolder, const std::string& imageValue);

// Only a file counts; a folder of that name does not.
bool IsExistingFile(const std::string& path);

}  // namespace ostra::catalog
