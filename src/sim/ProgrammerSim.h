#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/AvrTarget.h"
#include "sim/Transcript.h"

namespace ostra::sim {

// Faults the simulated programmer can be told to show.
struct Faults {
    bool Silent = false;   // answers nothing at all, not even echoes
    bool BadEcho = false;  // echoes every command byte wrongly
    // Echoes wrongly every command byte that comes once this many bytes were received.
    std::optional<uint64_t> BadEchoAfter;
    // The line goes dead once the programmer has received this many bytes.
    std::optional<uint64_t> DeadAfter;
    // Bytes thrown onto the line once the programmer has received GarbageAfter bytes.
    std::optional<uint64_t> GarbageAfter;
    std::vector<uint8_t> Garbage = {0x00, 0x55};
    // Faults in the EEPROM bytes the programmer answers to "r", counted from 0 over every such
    // byte it has sent: one bit flipped in each byte listed (bit = count % 8), and each byte
    // listed here sent twice, as a line that stutters.
    std::vector<uint64_t> FlipEepromRead;
    std::vector<uint64_t> RepeatEepromRead;
};

// Corrupts the read-back of one 32-byte block for the next Attempts reads of it.
struct ReadCorruption {
    enum class Memory { kFlash, kEeprom };
    Memory Target = Memory::kFlash;
    uint32_t Address = 0;
    int Attempts = 0;
};

// Told what the host does on the line, on the line's own clock, for boards that come and go
// behind the adapter. Every call comes from the thread that drives the programmer.
class HostWatch {
  public:
    using Time = std::chrono::microseconds;

    virtual ~HostWatch() = default;
    // The line's time now; told before whatever the host does at that time.
    virtual void Tick(Time now) = 0;
    // A command received whole, with its parameters, before the programmer acts on it. A
    // line gone dead passes nothing on.
    virtual void Command(uint8_t command, const std::vector<uint8_t>& parameters) = 0;
    // The adapter's reset (its DTR pulse, or the host emptying the line's queues).
    virtual void AdapterReset() = 0;
    // The host closed the line.
    virtual void HostClosed() = 0;
};

// The maker's programming adapter with a target behind it, driven one byte at a time. What the
// wire protocol fixes (echoes, parameter bytes, answers) is modelled exactly. Behind it the
// adapter does what a programmer must with the serial programming interface: word addresses,
// its own extended address byte for its reads, and every busy time waited out (never polled)
// before it answers the next command, on the line's clock as Tick tells it.
class ProgrammerSim {
  public:
    explicit ProgrammerSim(const ChipInfo& chip);

    AvrTarget& Target() { return target_; }
    const AvrTarget& Target() const { return target_; }
    Transcript& Log() { return transcript_; }
    Faults& Fault() { return faults_; }
    void CorruptReads(ReadCorruption corruption) { corruptions_.push_back(corruption); }
    void SetVersion(uint8_t major, uint8_t minor) { version_ = {major, minor}; }
    // Every value sent with "t", in order.
    const std::vector<uint16_t>& PortTimes() const { return portTimes_; }

    // A byte from the host; answers go to the output queue.
    void Receive(uint8_t byte);
    // A power-on style reset of the adapter (its DTR pulse): a half-received command is dropped.
    void Reset();
    // Whether the line went dead (Faults::DeadAfter): bytes from the host are lost.
    bool LineDead() const { return faults_.DeadAfter && received_ > *faults_.DeadAfter; }

    // What the host does is told to the watch, if any; the watch outlives its use here.
    void SetWatch(HostWatch* watch) { watch_ = watch; }
    bool Watched() const { return watch_ != nullptr; }
    void Tick(HostWatch::Time now) {
        now_ = std::max(now_, now);
        if (watch_ != nullptr) {
            watch_->Tick(now);
        }
    }
    // When the answers to the latest command go out: not before the chip was done with the
    // writes before it. A line delivers the bytes in Output() from then on.
    HostWatch::Time AnswerTime() const { return answerAt_; }
    // How long, in all, the programmer held back its answers for a busy chip.
    HostWatch::Time WaitedOut() const { return waitedOut_; }
    void HostClosed() {
        if (watch_ != nullptr) {
            watch_->HostClosed();
        }
    }

    std::deque<uint8_t>& Output() { return output_; }
    // A port holds the programmer exclusively while it is open.
    bool TryAttach() {
        bool expected = false;
        return attached_.compare_exchange_strong(expected, true);
    }
    void Detach() { attached_ = false; }
    uint64_t ReceivedCount() const { return received_; }

  private:
    std::size_t ParameterCount() const;
    void Execute();
    void Emit(uint8_t byte);
    void ApplyCorruption(ReadCorruption::Memory memory, uint32_t address, uint8_t* data);
    void EmitEepromAnswer(const std::vector<uint8_t>& data);
    // One instruction to the target, once the chip is done with its last write.
    std::array<uint8_t, 4> ToTarget(const std::array<uint8_t, 4>& bytes);
    void LoadFlashPage(uint32_t address, const uint8_t* data, std::size_t count);
    void WriteFlashBytes(uint32_t address, const uint8_t* data, std::size_t count);
    void WriteFlashPage(uint32_t address);
    void ReadFlash(uint32_t address, uint8_t* out, std::size_t count);
    void WriteEeprom(uint32_t address, const uint8_t* data, std::size_t count);
    void ReadEeprom(uint32_t address, uint8_t* out, std::size_t count);

    AvrTarget target_;
    Transcript transcript_;
    Faults faults_;
    std::vector<ReadCorruption> corruptions_;
    std::array<uint8_t, 2> version_ = {1, 3};
    std::vector<uint16_t> portTimes_;
    std::deque<uint8_t> output_;
    uint64_t received_ = 0;
    uint64_t eepromSent_ = 0;            // EEPROM bytes answered to "r" so far
    std::atomic<bool> attached_{false};  // a port may close on another thread
    int command_ = -1;                   // command being received, -1 when waiting for one
    std::vector<uint8_t> parameters_;
    HostWatch* watch_ = nullptr;
    HostWatch::Time now_{0};       // the line's time, as last told
    HostWatch::Time at_{0};        // the programmer's own time within the current command
    HostWatch::Time readyAt_{0};   // when the chip is done with the last command's writes
    HostWatch::Time answerAt_{0};  // when the current command's answers go out
    HostWatch::Time waitedOut_{0};
};

}  // namespace ostra::sim
