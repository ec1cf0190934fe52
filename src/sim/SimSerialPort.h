#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/SerialPort.h"
#include "sim/BoardLine.h"
#include "sim/ProgrammerSim.h"

namespace ostra::sim {

// Time on a simulated line: waits and read time-outs advance it, nobody sleeps.
struct VirtualClock {
    uint64_t Microseconds = 0;
    // When set, every byte in either direction costs its time on the wire (10 bits per byte).
    unsigned Baud = 0;
    void Advance(uint64_t microseconds) { Microseconds += microseconds; }
    // A byte at 115200 baud is 86.8 us: the fraction carries over, so long transfers stay exact.
    void AdvanceBytes(uint64_t count) {
        if (Baud != 0) {
            wireTicks_ += count * 10'000'000ULL;
            Microseconds += wireTicks_ / Baud;
            wireTicks_ %= Baud;
        }
    }

  private:
    uint64_t wireTicks_ = 0;  // microseconds times Baud, not yet counted
};

// A serial port whose far end is a simulated programmer, in the same process. It holds the
// programmer exclusively while open, like a real port.
class SimSerialPort : public SerialPort {
  public:
    SimSerialPort(std::shared_ptr<ProgrammerSim> programmer, std::shared_ptr<VirtualClock> clock);
    ~SimSerialPort() override;

    bool SetLineSettings(const LineSettings& settings) override;
    bool SetReadTimeouts(const ReadTimeouts& timeouts) override;
    bool SetDtr(bool asserted) override;
    void PurgeReceive() override;
    void PurgeTransmit() override;
    bool Write(const uint8_t* data, std::size_t count) override;
    long Read(uint8_t* buffer, std::size_t count) override;
    void Sleep(unsigned milliseconds) override;
    uint32_t LastError() const override { return 0; }

  private:
    // Tells the programmer's watch the line's time.
    void Tick();
    // silent: a read waiting for bytes that do not come, which the wait watch hears of.
    void Wait(uint64_t milliseconds, bool silent);

    std::shared_ptr<ProgrammerSim> programmer_;
    std::shared_ptr<VirtualClock> clock_;
    ReadTimeouts timeouts_;
    bool dtr_ = false;
};

// Simulated programmers by name, each kept for the life of this object so that consecutive
// operations meet the same chip; an open port holds its programmer exclusively. A number after
// "SIM-" gives another programmer with the same chip ("SIM-2:ATmega328P"), so that several runs
// can go side by side; each programmer keeps its own time, and may have a line of boards. Safe to
// use from several threads.
class SimulatorBank {
  public:
    // "SIM", "SIM:<chip>", "SIM-<n>" or "SIM-<n>:<chip>" (any case); false for any other name.
    static bool IsSimulatorName(const std::string& name);
    // What is wrong with a simulator name, or nothing: a chip the chip table lacks.
    static std::optional<std::string> NameProblem(const std::string& name);
    OpenResult Open(const std::string& name);
    // The programmer behind a simulator name, created on first use; null for an unknown chip.
    std::shared_ptr<ProgrammerSim> Programmer(const std::string& name);
    // The time on that programmer's line, created with it.
    VirtualClock& Clock(const std::string& name = "SIM");
    // Boards come and go behind that programmer from now on, on its line's time (the
    // programmer's target is their model); false for a name that is no simulator.
    bool LineUpBoards(const std::string& name, BoardLineOptions options);
    // That programmer's line of boards; null when it has none.
    BoardLine* Boards(const std::string& name);

  private:
    struct Simulator {
        std::string Key;
        std::shared_ptr<ProgrammerSim> Programmer;
        std::shared_ptr<VirtualClock> Clock;
        std::unique_ptr<BoardLine> Boards;  // watches Programmer, so it goes first
    };
    Simulator* Find(const std::string& name);

    std::mutex lock_;
    std::vector<Simulator> simulators_;
};

}  // namespace ostra::sim
