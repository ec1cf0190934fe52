#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace ostra::test {

// Far beyond what a board needs to say anything; only a board that never says it trips it.
inline constexpr auto kBoardPatience = std::chrono::seconds(60);

// A board's console on its pseudo-terminal link, as a terminal program has it.
class BoardConsole {
  public:
    explicit BoardConsole(const std::filesystem::path& link);
    ~BoardConsole();
    BoardConsole(const BoardConsole&) = delete;
    BoardConsole& operator=(const BoardConsole&) = delete;

    // Reads until `text` has come after everything waited for before; false when it does not.
    bool WaitFor(const std::string& text);
    // false when the link took fewer bytes.
    bool Type(const std::string& text);
    const std::string& Seen() const { return seen_; }

  private:
    int fd_ = -1;
    std::string seen_;
    std::size_t from_ = 0;
};

}  // namespace ostra::test
