/*
 * Checks the include lines of a source tree against a table of layers. ParseLayerTable builds the
 * table; FindWrongIncludes walks the tree, takes the first folder of each path as the file's
 * layer, and hands quoted includes to RuleBroken and those in angle brackets to ToolkitRuleBroken.
 * Both answer with a reason, or with an empty string when the include is allowed.
 */
#include "layers/IncludeRules.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace ostra::layers {

namespace {

// Compared with the last suffix only, so "BuildVersion.cpp.in" is read because of ".in".
const std::set<std::string> kSourceExtensions = {".h", ".cpp", ".in"};
// The platform layer's own folders: one per system, never included from outside the layer, and
// neither from the other.
const std::set<std::string> kSystemFolders = {"posix", "windows"};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// "platform/posix/SerialPort.h" gives three parts, the layer first and the file name last.
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');) {
        parts.push_back(part);
    }
    return parts;
}

// Why a file of the given path may not include that path; empty when it may.
std::string RuleBroken(const std::vector<std::string>& file, const std::string& included,
                       const LayerTable& table) {
    const std::vector<std::string> target = PathParts(included);
    if (target.size() < 2) {
        return {};  // beside the including file, in its own layer
    }
    const std::string& layer = file.front();
    const std::string& usedLayer = target.front();
    // A layer's use of itself is not looked up in its row, so it is let through first. The at()
    // throws for a layer without a row; FindWrongIncludes skips such files before calling.
    if (usedLayer != layer && !table.at(layer).contains(usedLayer)) {
        return table.contains(usedLayer) ? layer + " may not use " + usedLayer
                                         : usedLayer + " is no layer";
    }
    // Comes after the table's check: a layer that may use platform is still refused
    // platform/posix/SerialPort.h. More than two parts are needed, so that posix or windows is a
    // folder and not the file's own name.
    if (usedLayer == "platform" && target.size() > 2 && kSystemFolders.contains(target[1])) {
        if (layer != "platform") {
            return "only the platform layer includes platform/" + target[1] + "/";
        }
        // Files directly in platform/ may include from either system folder; a file inside one of
        // them is held to its own.
        if (file.size() > 2 && kSystemFolders.contains(file[1]) && file[1] != target[1]) {
            return "platform/" + file[1] + "/ may not include platform/" + target[1] + "/";
        }
    }
    return {};
}

// Why a file of the layer may not include that system header; empty when it may. Only ui draws:
// forms is the windows' behaviour for every toolkit, and no layer below ui knows Qt.
std::string ToolkitRuleBroken(const std::string& layer, const std::string& header) {
    // "Q" and then a capital or "t", as in QWidget or QtCore; a header that merely starts with "Q"
    // and a small letter is not taken for Qt.
    const bool qt = header.size() > 1 && header[0] == 'Q' &&
                    (std::isupper(static_cast<unsigned char>(header[1])) != 0 || header[1] == 't');
    // Lower case makes <Windows.h> and <windows.h> the same header to this rule.
    std::string lower = header;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool windowing = lower == "windows.h" || lower == "commctrl.h" || lower == "winuser.h";
    // Tested before the general Qt rule so that forms gets its own reason. The windowing headers
    // are refused to forms alone; platform, for one, may include <windows.h>.
    if (layer == "forms" && (qt || windowing)) {
        return "forms includes no toolkit header";
    }
    if (qt && layer != "ui") {
        return "only ui includes Qt";
    }
    return {};
}

}  // namespace

LayerTable ParseLayerTable(const std::string& text) {
    LayerTable table;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words = Words(line);
        if (words.empty() || words.front().starts_with('#')) {
            continue;
        }
        const std::string layer = words.front();
        for (std::size_t i = 1; i < words.size(); ++i) {
            // Rows are read from the top, so a used layer must have been entered already: the
            // order of the rows is part of the rule, and "programmer platform" above "platform"
            // throws.
            if (!table.contains(words[i])) {
                throw std::runtime_error("layer " + layer + " uses " + words[i] +
                                         ", which is not a layer below it");
            }
            table[layer].insert(words[i]);
        }
        // Makes an entry even for a layer that uses nothing. Without it the lowest layer would be
        // missing, and the next row naming it would throw.
        table[layer];
    }
    return table;
}

std::vector<WrongInclude> FindWrongIncludes(const std::filesystem::path& sourceRoot,
                                            const LayerTable& table) {
    // Each line is matched from its start, so an include behind "//" is not seen, while blanks
    // around "#" are accepted.
    static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex kSystemInclude(R"(^\s*#\s*include\s*<([^>]+)>)");
    std::vector<WrongInclude> wrong;
    for (const auto& entry : std::filesystem::directory_iterator(sourceRoot)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && !table.contains(name)) {
            wrong.push_back({name + "/", 0, "", "the folder is no layer of the table"});
        }
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot)) {
        if (!entry.is_regular_file() ||
            !kSourceExtensions.contains(entry.path().extension().string())) {
            continue;
        }
        // The generic form has "/" on every system, which PathParts needs to split it.
        const std::string relative = entry.path().lexically_relative(sourceRoot).generic_string();
        const std::vector<std::string> file = PathParts(relative);
        if (file.size() < 2 || !table.contains(file.front())) {
            continue;  // top-level files and unknown folders are reported above
        }
        std::ifstream in(entry.path());
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            std::smatch match;
            std::string reason;
            if (std::regex_search(line, match, kInclude)) {
                reason = RuleBroken(file, match[1], table);
            } else if (std::regex_search(line, match, kSystemInclude)) {
                reason = ToolkitRuleBroken(file.front(), match[1]);
            } else {
                continue;
            }
            if (!reason.empty()) {
                wrong.push_back({relative, lineNumber, match[1], reason});
            }
        }
    }
    return wrong;
}

}  // namespace ostra::layers
