#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "programmer/ChipTable.h"
#include "programmer/ProgError.h"
#include "sim/ProgrammerSim.h"
#include "sim/SimSerialPort.h"

namespace ostra::test {

// Hands out ports to one simulated programmer on virtual time, whatever the name.
class SimOpener : public PortOpener {
  public:
    explicit SimOpener(const std::string& chip = "ATmega644P")
        : Programmer(std::make_shared<sim::ProgrammerSim>(*FindChipByName(chip))) {}

    OpenResult Open(const std::string& name) override {
        Names.push_back(name);
        if (!Programmer->TryAttach()) {
            return {nullptr, OpenFailure::kInUse, static_cast<uint32_t>(EBUSY)};
        }
        return {std::make_unique<sim::SimSerialPort>(Programmer, Clock), OpenFailure::kNone, 0};
    }

    // True while a port to the programmer is open.
    bool PortOpen() {
        if (!Programmer->TryAttach()) {
            return true;
        }
        Programmer->Detach();
        return false;
    }

    sim::AvrTarget& Target() { return Programmer->Target(); }
    const sim::Transcript& Log() { return Programmer->Log(); }

    std::shared_ptr<sim::ProgrammerSim> Programmer;
    std::shared_ptr<sim::VirtualClock> Clock = std::make_shared<sim::VirtualClock>();
    std::vector<std::string> Names;
};

// The code of the link error an operation raises; -1 when it raises none.
inline int32_t LinkErrorCodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EProgError& error) {
        return error.Code;
    }
    return -1;
}

// What the host wrote, call by call, and how many bytes each read asked for.
struct WireCalls {
    std::vector<std::vector<uint8_t>> Writes;
    std::vector<std::size_t> Reads;
};

inline WireCalls WireCallsOf(const sim::Transcript& transcript) {
    WireCalls calls;
    for (const sim::LineEvent& event : transcript.Events()) {
        if (event.Type == sim::LineEvent::Kind::kWrite) {
            calls.Writes.push_back(event.Bytes);
        } else if (event.Type == sim::LineEvent::Kind::kRead) {
            calls.Reads.push_back(event.Requested);
        }
    }
    return calls;
}

}  // namespace ostra::test
