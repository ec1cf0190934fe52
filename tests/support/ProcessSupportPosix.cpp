/*
 * Gives the tests throwaway folders, child processes and a program search on POSIX systems.
 * RunProcess lets the child write into two files in a TempDir, waits for its end and reads them
 * back before the folder is removed on return.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <stdexcept>

#include "support/ChildExec.h"
#include "support/TestSupport.h"

namespace ostra::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
    // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
    // real name.
    std::string pattern = (parent / "ostra-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env) {
    TempDir dir;
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Files rather than pipes: the parent can wait first and read later, and the child never
        // blocks on a full pipe.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Runs after the fork, so the test's own environment stays as it was.
        for (const auto& [name, value] : env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        ExecInChild(argv.at(0), {argv.begin() + 1, argv.end()});
    }
    ProcessResult result;
    result.ExitCode = WaitForExitCode(pid);
    result.Out = ReadFileText(outPath);
    result.Err = ReadFileText(errPath);
    return result;
}

UserFolderSetup UserFoldersIn(const std::filesystem::path& root) {
    return {{{"XDG_DATA_HOME", (root / "data").string()},
             {"XDG_STATE_HOME", (root / "state").string()}},
            root / "data" / "ostra",
            root / "state" / "ostra"};
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The equals sign lets a trailing empty entry count: for "/usr/bin:" the second round starts
    // at 9, the size, and tries the bare name in the current folder.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

}  // namespace ostra::test
