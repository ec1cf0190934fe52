#include "platform/ShellArgument.h"

#include <algorithm>

namespace ostra {

namespace {

bool IsPlain(char c, bool backslashPlain) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alphanumeric || std::string_view("_./:=@%+,-").find(c) != std::string_view::npos ||
           (backslashPlain && c == '\\');
}

bool AllPlain(std::string_view text, bool backslashPlain) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [backslashPlain](char c) {
        return IsPlain(c, backslashPlain);
    });
}

}  // namespace

std::string PosixShellArgument(std::string_view text) {
    if (AllPlain(text, false)) {
        return std::string(text);
    }
    // Nothing is special between single quotes; a single quote itself ends them for a moment.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string WindowsShellArgument(std::string_view text) {
    if (AllPlain(text, true)) {
        return std::string(text);
    }
    // The C runtime's rule: backslashes are plain unless a double quote follows them, so those
    // are doubled, and a double quote inside is written \".
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace ostra
