#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace ostra::sim {

// The board's serial console on a pseudo-terminal of its own, for a terminal program or a test.
// Nothing here waits: bytes typed are taken only when asked for, and what the board sends while
// no client has the terminal open is dropped, as on a cable that is not plugged in.
class ConsoleLink {
  public:
    // A new pseudo-terminal in raw mode; `link`, when not empty, becomes a symbolic link to it.
    // Throws std::runtime_error when either cannot be made.
    explicit ConsoleLink(const std::string& link);
    ~ConsoleLink();
    ConsoleLink(const ConsoleLink&) = delete;
    ConsoleLink& operator=(const ConsoleLink&) = delete;

    const std::string& Path() const { return path_; }
    // The next byte the client typed, if one is there.
    bool NextInput(uint8_t& byte);
    void Write(const uint8_t* data, std::size_t count);

  private:
    bool ClientPresent() const;

    int master_ = -1;
    std::string path_;
    std::string link_;
    std::deque<uint8_t> typed_;
};

}  // namespace ostra::sim
