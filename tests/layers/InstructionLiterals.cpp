/*
 * Searches source text for SendInstruction calls with a number written into their arguments.
 * FindLiteralInstructions chooses the files, Scan cuts each call out of the text, and HoldsNumber
 * judges its arguments. The text is not parsed as C++, so a call inside a comment or a string
 * counts as well.
 */
#include "layers/InstructionLiterals.h"

#include <algorithm>
#include <cctype>

#include "support/TestSupport.h"

namespace ostra::layers {

namespace {

bool HoldsNumber(const std::string& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto c = static_cast<unsigned char>(arguments[i]);
        // A digit counts only where a word begins: 226 and 0xAC are numbers, while the digits in
        // v2 and uint8_t belong to names.
        const bool startsWord =
            i == 0 || !(std::isalnum(static_cast<unsigned char>(arguments[i - 1])) ||
                        arguments[i - 1] == '_');
        if (std::isdigit(c) && startsWord) {
            return true;
        }
    }
    return false;
}

void Scan(const std::string& file, const std::string& text,
          std::vector<LiteralInstruction>& found) {
    static const std::string kCall = "SendInstruction(";
    for (std::size_t at = text.find(kCall); at != std::string::npos;
         at = text.find(kCall, at + kCall.size())) {
        std::size_t end = at + kCall.size();
        // Depth starts at 1 for the parenthesis that ends kCall. Nested calls raise and lower it,
        // and the loop stops one past the matching parenthesis, hence the -1 below.
        for (int depth = 1; end < text.size() && depth > 0; ++end) {
            depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
        }
        const std::string arguments = text.substr(at + kCall.size(), end - at - kCall.size() - 1);
        if (HoldsNumber(arguments)) {
            // Counts the line breaks before the call, so a call over several lines is reported at
            // its first.
            const int line =
                1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
            found.push_back({file, line, text.substr(at, end - at)});
        }
    }
}

}  // namespace

std::vector<LiteralInstruction> FindLiteralInstructions(const std::filesystem::path& sourceRoot) {
    std::vector<LiteralInstruction> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) {
            continue;
        }
        const std::string file = path.lexically_relative(sourceRoot).generic_string();
        if (file.starts_with("programmer/")) {
            continue;
        }
        Scan(file, test::ReadFileText(path), found);
    }
    return found;
}

}  // namespace ostra::layers
