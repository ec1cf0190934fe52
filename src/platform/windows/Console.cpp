/*
 * Handles UTF-8 and terminal questions for a Windows console program: output code page, arguments,
 * the program's own path and whether its streams reach a console. The stream checks only ask,
 * except StderrIsTerminal, which may switch the console's mode.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/Console.h"
#include "platform/Utf8Path.h"

namespace ostra {

void PrepareConsole() {
    ::SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    // argv holds the arguments in the ANSI code page, where characters may be lost, so the wide
    // command line is split again; argv is only the fallback. The result is one block, freed with
    // a single LocalFree.
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8FromPath(std::filesystem::path(wide[i])));
    }
    ::LocalFree(wide);
    return arguments;
}

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A path that does not fit fills the whole buffer, so length equals its size and the
        // buffer doubles: 260, 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::u8string generic = std::filesystem::path(path).generic_u8string();
    return std::string(generic.begin(), generic.end());
}

namespace {

bool IsConsole(DWORD stream) {
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which tells them from a console.
    return ::GetConsoleMode(::GetStdHandle(stream), &mode) != 0;
}

}  // namespace

bool StdoutShowsOnTerminal() {
    return IsConsole(STD_OUTPUT_HANDLE);
}

bool StderrShowsOnTerminal() {
    return IsConsole(STD_ERROR_HANDLE);
}

// Call this before writing control sequences to stderr, since it also turns their processing on.
bool StderrIsTerminal() {
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || !::GetConsoleMode(error, &mode)) {
        return false;
    }
    // The status line is redrawn with control sequences; a console that cannot take them
    // gets the plain log only.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace ostra
