#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ostra::test {

// A fresh folder that is removed with the object.
class TempDir {
  public:
    TempDir();
    // Inside the given folder instead of the system's temporary one.
    explicit TempDir(const std::filesystem::path& parent);
    // In the given folder, e.g. a memory-backed one for tests that write many files durably.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

struct ProcessResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs a program to its end with extra environment variables, capturing both outputs.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {});

// The environment that moves this user's folders (platform/UserFolders.h) into root for a
// program started with it, and where the folders then are.
struct UserFolderSetup {
    std::map<std::string, std::string> Environment;
    std::filesystem::path Data;
    std::filesystem::path State;
};
UserFolderSetup UserFoldersIn(const std::filesystem::path& root);

// The full path of a program found through PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// A program's output cut into its lines, without the line ends; an unfinished last line is
// left out.
std::vector<std::string> OutputLines(const std::string& text);

std::string ReadFileText(const std::filesystem::path& path);
// The files of a folder in the order the system lists them; none when the folder is missing.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

std::string TestDataPath(const std::string& name);

}  // namespace ostra::test
