#include "support/TestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostra::test {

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
    return std::string(OSTRA_TEST_DATA) + "/" + name;
}

}  // namespace ostra::test
