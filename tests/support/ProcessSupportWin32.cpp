/*
 * Gives the tests throwaway folders and child processes on Windows. RunProcess joins the quoted
 * arguments into one command line, lays the given variables over a copy of this process's
 * environment and starts the program with its output going to two files in a TempDir. After the
 * process has ended, the files are read back with plain line feeds, before the folder is removed
 * on return.
 */
#include <windows.h>

#include <random>
#include <stdexcept>

#include "support/TestSupport.h"

namespace ostra::test {

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special just before a quote: there each is doubled and one more escapes
        // the quote, so one backslash and a quote become three backslashes and a quote. Before
        // other characters they stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // These stand before the closing quote, so they are doubled to keep it from being read as an
    // escaped one.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring Wide(const std::string& utf8) {
    // Going through a u8string makes the path decode the bytes as UTF-8, whatever the system's
    // code page is.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// This process's environment with the given variables set.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
    std::map<std::wstring, std::wstring> variables;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // The search starts at 1 because Windows keeps entries whose name itself begins with an
        // equals sign, such as "=C:".
        const std::size_t equals = text.find(L'=', 1);
        variables[text.substr(0, equals)] =
            equals == std::wstring::npos ? std::wstring() : text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : env) {
        variables[Wide(name)] = Wide(value);
    }
    std::wstring result;
    for (const auto& [name, value] : variables) {
        result += name + L"=" + value;
        result.push_back(L'\0');
    }
    // Each variable has its own terminator; this extra one marks the end of the block.
    result.push_back(L'\0');
    return result;
}

HANDLE InheritableFile(const std::filesystem::path& path, DWORD access, DWORD creation) {
    // TRUE makes the handle inheritable, without which the child could not use it as a standard
    // handle.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return file;
}

// The child writes its text with Windows line ends; the tests compare lines.
std::string WithUnixLineEnds(std::string text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return just when a line feed follows; a lone one, or one at the very
        // end, is kept.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            result.push_back(text[i]);
        }
    }
    return result;
}

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = parent / ("ostra-test-" + std::to_string(seed()));
        // Creation fails if the name exists, so success means the folder is new and belongs to
        // this object. Another failure, such as a missing parent, also uses up the attempts and
        // ends in the exception.
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env) {
    TempDir dir;
    std::wstring commandLine;
    for (const std::string& argument : argv) {
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Wide(argument));
    }
    std::wstring environment = EnvironmentBlock(env);
    HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = InheritableFile(dir / "out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritableFile(dir / "err", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring program = Wide(argv.at(0));
    // CreateProcessW may write into the command line, hence the modifiable buffer. TRUE passes on
    // the inheritable handles, and the flag declares the environment block as UTF-16.
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                          TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                          nullptr, &startup, &process);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    ProcessResult result;
    if (!started) {
        // The same code a POSIX child ends with when its program cannot be started.
        result.ExitCode = 127;
        return result;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.ExitCode = static_cast<int>(exitCode);
    result.Out = WithUnixLineEnds(ReadFileText(dir / "out"));
    result.Err = WithUnixLineEnds(ReadFileText(dir / "err"));
    return result;
}

// The tools the tests compare with (srec_cat, avr-objcopy) are Linux programs: none here.
UserFolderSetup UserFoldersIn(const std::filesystem::path& root) {
    // Data and state share one folder here, as both hang on the single variable LOCALAPPDATA.
    const std::filesystem::path local = root / "local";
    return {{{"LOCALAPPDATA", local.string()}}, local / "ostra", local / "ostra"};
}

std::string FindProgram(const std::string& /*name*/) {
    // Empty is also what the POSIX search returns for a program it does not find.
    return {};
}

}  // namespace ostra::test
