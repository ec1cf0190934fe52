/*
 * Compares the source tree with its tests and with paths named in a text. PathsNamedIn collects
 * the paths; FindSourcesWithoutTests accepts a set of such paths in place of a test file of the
 * same name, and FindMissingPaths lists those that do not exist. Paths are compared as plain
 * strings, so they must be relative to the project and use "/".
 */
#include "layers/TestMap.h"

#include <algorithm>
#include <regex>

namespace ostra::layers {

namespace {

namespace fs = std::filesystem;

// Headers are left out, so none is ever reported as untested.
bool IsSourceFile(const std::string& name) {
    return name.ends_with(".cpp") || name.ends_with(".cpp.in");
}

// The name a test file of this source is named after: "BuildVersion" for BuildVersion.cpp.in.
std::string TestedName(const std::string& fileName) {
    return fileName.substr(0, fileName.find('.'));
}

// Keeps bare file names without folders, so a test counts for a source of that name wherever
// either lies. Without a tests folder the set is empty.
std::set<std::string> TestFileNames(const fs::path& testsRoot) {
    std::set<std::string> names;
    if (!fs::is_directory(testsRoot)) {
        return names;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(testsRoot)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with("Test.cpp")) {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace

std::set<std::string> PathsNamedIn(const std::string& text) {
    // The character before a path must be one that cannot belong to a path, so the "src/" inside
    // "build/src/Run.cpp" is not taken.
    static const std::regex path(R"((?:^|[^\w/.-])((?:src|tests|fuzz|bench|docs)/[\w./-]*))");
    std::set<std::string> paths;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), path);
         match != std::sregex_iterator(); ++match) {
        std::string found = (*match)[1].str();
        const std::size_t after = static_cast<std::size_t>(match->position(1)) + found.size();
        // A wildcard, a placeholder or an ellipsis goes on where the path's characters end.
        if (after < text.size() && (text[after] == '*' || text[after] == '<' ||
                                    static_cast<unsigned char>(text[after]) >= 0x80)) {
            continue;
        }
        while (found.ends_with(".")) {
            found.pop_back();  // the end of a sentence
        }
        paths.insert(found);
    }
    return paths;
}

std::vector<std::string> FindSourcesWithoutTests(const fs::path& projectRoot,
                                                 const std::set<std::string>& mapped) {
    const std::set<std::string> tests = TestFileNames(projectRoot / "tests");
    std::vector<std::string> unmapped;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(projectRoot / "src")) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !IsSourceFile(name)) {
            continue;
        }
        const std::string path = entry.path().lexically_relative(projectRoot).generic_string();
        // BuildVersion.cpp.in needs a BuildVersionTest.cpp somewhere under tests/, or its own full
        // path in the set.
        if (!tests.contains(TestedName(name) + "Test.cpp") && !mapped.contains(path)) {
            unmapped.push_back(path);
        }
    }
    // Directories are walked in no fixed order; sorting makes the result the same on every system.
    std::sort(unmapped.begin(), unmapped.end());
    return unmapped;
}

std::vector<std::string> FindMissingPaths(const fs::path& projectRoot,
                                          const std::set<std::string>& named) {
    std::vector<std::string> missing;
    for (const std::string& path : named) {
        // A folder counts as existing just as a file does.
        if (!fs::exists(projectRoot / path)) {
            missing.push_back(path);
        }
    }
    return missing;
}

}  // namespace ostra::layers
