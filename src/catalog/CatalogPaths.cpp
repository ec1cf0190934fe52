#include "catalog/CatalogPaths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Utf8Path.h"

namespace ostra::catalog {

namespace {

// Folder separators of the platform's paths: "/" everywhere, and also "\\" on Windows.
constexpr const char* kPathSeparators =
    std::filesystem::path::preferred_separator == '\\' ? "/\\" : "/";

std::string WithForwardSlashes(std::string value) {
    std::replace(value.begin(), value.end(), '\\', '/');
    return value;
}

}  // namespace

std::string CatalogPathForExecutable(const std::string& executablePath) {
    const std::size_t nameStart =
        executablePath.find_last_of(kPathSeparators) + 1;  // 0 when there is none
    const std::size_t dot = executablePath.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) {
        return executablePath.substr(0, dot) + ".INI";
    }
    return executablePath + ".INI";
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos) {
        return ".";
    }
    return path.substr(0, slash);
}

std::string FirmwarePath(const std::string& catalogFolder, const std::string& firmwareValue) {
    return catalogFolder + "/Firmware/" + WithForwardSlashes(firmwareValue);
}

std::string PicturePath(const std::string& catalogFolder, const std::string& imageValue) {
    return catalogFolder + "/Images/" + WithForwardSlashes(imageValue);
}

bool IsExistingFile(const std::string& path) {
    std::error_code error;
    // UTF-8, as every path inside the program: on Windows a plain string would be read in the
    // system's code page and miss a folder with an umlaut in its name.
    return std::filesystem::is_regular_file(PathFromUtf8(path), error);
}

}  // namespace ostra::catalog
