#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ostra::layers {

// Each layer and the layers it may use besides itself, as the table file lists them.
using LayerTable = std::map<std::string, std::set<std::string>>;

// Reads the table's rows ("layer  used used ..."); blank lines and lines starting with # are
// skipped. Throws std::runtime_error for a row that names an unknown layer as used.
LayerTable ParseLayerTable(const std::string& text);

struct WrongInclude {
    std::string File;  // relative to the source folder, with "/"
    int Line = 0;
    std::string Included;
    std::string Reason;
};

// Every #include "…" of every source file under sourceRoot that the table does not allow, and
// every folder of sourceRoot that is no layer.
std::vector<WrongInclude> FindWrongIncludes(const std::filesystem::path& sourceRoot,
                                            const LayerTable& table);

}  // namespace ostra::layers
