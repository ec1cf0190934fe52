#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostra::sim {

// Everything that happened on a simulated line, in order: bytes each way, the port calls that
// moved them, waits and control-line changes.
struct LineEvent {
    enum class Kind {
        kWrite,          // one write call from the host; Bytes holds what it wrote
        kRead,           // one read call; Requested bytes asked for, Bytes what came back
        kWait,           // the host waited Milliseconds
        kDtr,            // DTR set to On
        kPurgeReceive,   // receive queue emptied
        kPurgeTransmit,  // transmit queue emptied
    };
    Kind Type;
    std::vector<uint8_t> Bytes;
    std::size_t Requested = 0;
    unsigned Milliseconds = 0;
    bool On = false;
};

// The simulated line's record, newest last. It keeps the latest kKeptEvents events and
// kKeptCommands command bytes: a simulator that serves board after board for hours must not
// grow with every one, and what a test looks at is the latest run.
class Transcript {
  public:
    static constexpr std::size_t kKeptEvents = 200'000;
    static constexpr std::size_t kKeptCommands = 1'000'000;

    void Add(LineEvent event);
    const std::vector<LineEvent>& Events() const { return events_; }
    void Clear() {
        events_.clear();
        commands_.clear();
    }

    // All bytes the host sent, and all bytes it received, concatenated.
    std::vector<uint8_t> Sent() const;
    std::vector<uint8_t> Received() const;
    // Command bytes the programmer accepted, as text ("HLEHLI...").
    const std::string& Commands() const { return commands_; }
    void AddCommand(char command);

  private:
    std::vector<LineEvent> events_;
    std::string commands_;
};

}  // namespace ostra::sim
