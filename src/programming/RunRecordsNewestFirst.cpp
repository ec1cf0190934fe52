#include "programming/RunRecordsNewestFirst.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace ostra {

namespace {

constexpr std::streamoff kBlockSize = 64 * 1024;
// Far beyond any record; a longer line is no record and is not held in memory.
constexpr std::size_t kMaxLineSize = 1024 * 1024;

}  // namespace

void ForEachRunLogLineNewestFirst(const std::filesystem::path& file,
                                  const std::function<bool(std::string_view line)>& visit) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return;
    }
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff position = in.tellg();
    if (!in || position <= 0) {
        return;
    }
    // The end of the file's text not yet handed on: the last line that is still incomplete,
    // whose start lies in a block not yet read.
    std::string tail;
    bool overlong = false;  // the tail is the end of a line too long to keep
    while (position > 0) {
        const std::streamoff length = std::min(position, kBlockSize);
        position -= length;
        std::string block(static_cast<std::size_t>(length), '\0');
        in.seekg(position);
        if (!in.read(block.data(), length)) {
            return;
        }
        tail.insert(0, block);
        // The text after the last newline held is a whole line: it ends where the line handed on
        // before it began.
        for (std::size_t newline; (newline = tail.rfind('\n')) != std::string::npos;) {
            const std::string_view line = std::string_view(tail).substr(newline + 1);
            if (!overlong && !line.empty() && !visit(line)) {
                return;
            }
            overlong = false;
            tail.resize(newline);
        }
        if (tail.size() > kMaxLineSize) {
            tail.clear();
            overlong = true;
        }
    }
    if (!overlong && !tail.empty()) {
        visit(tail);
    }
}

}  // namespace ostra
