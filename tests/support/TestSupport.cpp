/*
 * Helpers for the tests: files are read and written byte for byte, a folder's entries listed,
 * output cut into lines and test data located. A file that cannot be opened reads as an empty
 * text.
 */
#include "support/TestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostra::test {

std::vector<std::string> OutputLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start is the first character after the last line end found: "a\nb\nc" gives "a" and "b",
    // while "c" is dropped because no line end follows it.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string TestDataPath(const std::string& name) {
    // Appended in place: GCC 12 sees a copy out of bounds in the chained operator+ that is none.
    std::string path = OSTRA_TEST_DATA;
    path += '/';
    path += name;
    return path;
}

}  // namespace ostra::test
