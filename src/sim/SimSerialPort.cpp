/*
 * Connects a host's serial calls to a programmer simulated in the same process and hands out such
 * ports by name. Write feeds bytes to the programmer one at a time, its answers gather in an
 * output queue, and Read takes them from there, while a virtual clock moves on instead of anyone
 * sleeping. Ports opened in turn under the same name share one programmer and one clock through
 * the bank, so the chip's state outlives a closed port. The bank's mutex covers finding and
 * creating entries, not the traffic of a port already open.
 */
#include "sim/SimSerialPort.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "programmer/AsciiText.h"

namespace ostra::sim {

namespace {
// Stands in when a name gives no chip, as in "SIM" or "SIM-2".
constexpr const char* kDefaultChip = "ATmega644P";
}  // namespace

SimSerialPort::SimSerialPort(std::shared_ptr<ProgrammerSim> programmer,
                             std::shared_ptr<VirtualClock> clock)
    : programmer_(std::move(programmer)), clock_(std::move(clock)) {}

// The watch hears of the closing while the programmer is still attached, so no other port can open
// it until that is dealt with.
SimSerialPort::~SimSerialPort() {
    programmer_->HostClosed();
    programmer_->Detach();
}

// Any setting is accepted and none is applied: the pace of the line comes from the clock's Baud.
bool SimSerialPort::SetLineSettings(const LineSettings&) {
    return true;
}

bool SimSerialPort::SetReadTimeouts(const ReadTimeouts& timeouts) {
    timeouts_ = timeouts;
    return true;
}

bool SimSerialPort::SetDtr(bool asserted) {
    programmer_->Log().Add({LineEvent::Kind::kDtr, {}, 0, 0, asserted});
    // The adapter restarts when DTR is released after a pulse.
    if (dtr_ && !asserted) {
        programmer_->Reset();
    }
    // Kept to tell a release from a repeated call: as it starts false, a first SetDtr(false)
    // resets nothing.
    dtr_ = asserted;
    return true;
}

void SimSerialPort::PurgeReceive() {
    programmer_->Log().Add({LineEvent::Kind::kPurgeReceive, {}, 0, 0, false});
    // Drops only the answers queued and not yet read; a command the programmer has half received
    // stays as it is.
    programmer_->Output().clear();
}

// Write hands over every byte before it returns, so nothing is left to drop and the call is only
// recorded.
void SimSerialPort::PurgeTransmit() {
    programmer_->Log().Add({LineEvent::Kind::kPurgeTransmit, {}, 0, 0, false});
}

bool SimSerialPort::Write(const uint8_t* data, std::size_t count) {
    programmer_->Log().Add({LineEvent::Kind::kWrite, {data, data + count}, 0, 0, false});
    for (std::size_t i = 0; i < count; ++i) {
        // The byte's time on the wire passes first and is told to the programmer, so that it acts
        // on the byte at the time of its arrival.
        clock_->AdvanceBytes(1);
        Tick();
        programmer_->Receive(data[i]);
    }
    return true;
}

long SimSerialPort::Read(uint8_t* buffer, std::size_t count) {
    std::deque<uint8_t>& output = programmer_->Output();
    // Answers held back while the chip was busy cost their time on the line's clock.
    const uint64_t answerTime = static_cast<uint64_t>(programmer_->AnswerTime().count());
    // With the clock at 1000 and the answer due at 4500, the read moves it on by 3500. The
    // comparison also keeps the unsigned subtraction from wrapping, and an empty queue leaves the
    // clock to the time-out below.
    if (!output.empty() && clock_->Microseconds < answerTime) {
        clock_->Advance(answerTime - clock_->Microseconds);
    }
    const std::size_t got = std::min(count, output.size());
    std::copy_n(output.begin(), got, buffer);
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(got));
    clock_->AdvanceBytes(got);
    Tick();
    if (got < count) {
        // Nothing more will come: the read ends when its time-out runs out.
        const uint64_t total =
            timeouts_.TotalConstantMs + uint64_t{timeouts_.TotalMultiplierMs} * count;
        // With a constant of 100, a multiplier of 10 and 4 bytes asked for, the total is 140 ms. A
        // read that got nothing waits all of it; one that got 2 bytes waits only the interval,
        // never more than 140.
        const uint64_t waited = got == 0 ? total : std::min<uint64_t>(timeouts_.IntervalMs, total);
        Wait(waited, /*silent=*/true);
    }
    programmer_->Log().Add({LineEvent::Kind::kRead, {buffer, buffer + got}, count, 0, false});
    return static_cast<long>(got);
}

void SimSerialPort::Sleep(unsigned milliseconds) {
    programmer_->Log().Add({LineEvent::Kind::kWait, {}, 0, milliseconds, false});
    Wait(milliseconds, /*silent=*/false);
}

void SimSerialPort::Tick() {
    programmer_->Tick(HostWatch::Time(clock_->Microseconds));
}

void SimSerialPort::Wait(uint64_t milliseconds, bool silent) {
    // In slices, as a real line waits, so that a stop asked for on virtual time ends it as soon.
    uint64_t waited = 0;
    while (waited < milliseconds) {
        // The last slice is cut to what remains, so the clock never passes the time asked for. A
        // wait of 0 skips the loop, and a stop is looked for only after a slice has passed.
        const uint64_t slice = std::min<uint64_t>(milliseconds - waited, kStopPollMs);
        clock_->Advance(slice * 1000);
        Tick();
        waited += slice;
        if (silent ? ShouldStopWaiting(static_cast<long long>(waited)) : ShouldStop()) {
            return;
        }
    }
}

namespace {

// The parts of a simulator name: the number after "SIM" (empty for none) and the chip.
struct SimulatorName {
    std::string Number;
    std::string Chip;
};

// Splits a name without asking whether the chip exists. "SIM-2:ATmega328P" gives the number "2"
// and the chip "ATmega328P".
std::optional<SimulatorName> ParseSimulatorName(const std::string& name) {
    if (name.size() < 3 || !EqualsIgnoringAsciiCase(std::string_view(name).substr(0, 3), "SIM")) {
        return std::nullopt;
    }
    std::size_t end = 3;
    if (end < name.size() && name[end] == '-') {
        // "SIM-2": a number needs its dash, so that "SIM8" is never taken for one.
        ++end;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
            ++end;
        }
        // No digit followed the dash, as in "SIM-" or "SIM-:ATmega328P".
        if (end == 4) {
            return std::nullopt;
        }
    }
    // Without a dash, end is still 3 and the number stays empty. The number is kept as text, so
    // "SIM-2" and "SIM-02" are different programmers.
    SimulatorName parts{end > 3 ? name.substr(4, end - 4) : "", kDefaultChip};
    if (end == name.size()) {
        return parts;
    }
    // Refuses both "SIM8", where something other than a colon follows, and "SIM:", where no chip
    // follows the colon.
    if (name[end] != ':' || end + 1 == name.size()) {
        return std::nullopt;
    }
    parts.Chip = name.substr(end + 1);
    return parts;
}

}  // namespace

bool SimulatorBank::IsSimulatorName(const std::string& name) {
    return ParseSimulatorName(name).has_value();
}

// A name that is no simulator name at all gives no problem either; IsSimulatorName tells the two
// cases apart.
std::optional<std::string> SimulatorBank::NameProblem(const std::string& name) {
    const auto parts = ParseSimulatorName(name);
    if (parts && FindChipByName(parts->Chip) == nullptr) {
        return "unknown chip " + parts->Chip + " for the simulated programmer";
    }
    return std::nullopt;
}

// The caller must hold lock_. The pointer is good only until the next simulator is added, since
// the vector may then move its entries.
SimulatorBank::Simulator* SimulatorBank::Find(const std::string& name) {
    const auto parts = ParseSimulatorName(name);
    const ChipInfo* chip = parts ? FindChipByName(parts->Chip) : nullptr;
    if (chip == nullptr) {
        return nullptr;
    }
    // The table's own spelling names the programmer, whatever case the port name used.
    const std::string key = parts->Number + ":" + chip->Name;
    // "SIM" and the same default chip written out meet here under one key, with nothing before its
    // colon.
    for (Simulator& simulator : simulators_) {
        if (simulator.Key == key) {
            return &simulator;
        }
    }
    simulators_.push_back(
        {key, std::make_shared<ProgrammerSim>(*chip), std::make_shared<VirtualClock>(), nullptr});
    return &simulators_.back();
}

std::shared_ptr<ProgrammerSim> SimulatorBank::Programmer(const std::string& name) {
    const std::lock_guard<std::mutex> hold(lock_);
    Simulator* simulator = Find(name);
    return simulator ? simulator->Programmer : nullptr;
}

// The reference outlasts the lock because the clock lives on the heap, owned by its entry, and
// stays put when the vector grows.
VirtualClock& SimulatorBank::Clock(const std::string& name) {
    const std::lock_guard<std::mutex> hold(lock_);
    Simulator* simulator = Find(name);
    if (simulator == nullptr) {
        throw std::invalid_argument("not a simulator: " + name);
    }
    return *simulator->Clock;
}

bool SimulatorBank::LineUpBoards(const std::string& name, BoardLineOptions options) {
    const std::lock_guard<std::mutex> hold(lock_);
    Simulator* simulator = Find(name);
    if (simulator == nullptr) {
        return false;
    }
    // The old line must be gone before the new one is built. A plain assignment would build first,
    // leaving two lines on one programmer and running the old destructor after the new
    // constructor.
    simulator->Boards.reset();
    simulator->Boards = std::make_unique<BoardLine>(*simulator->Programmer, std::move(options));
    return true;
}

// The pointer is not owned by the caller and dies when LineUpBoards is called again for the same
// programmer.
BoardLine* SimulatorBank::Boards(const std::string& name) {
    const std::lock_guard<std::mutex> hold(lock_);
    Simulator* simulator = Find(name);
    return simulator ? simulator->Boards.get() : nullptr;
}

OpenResult SimulatorBank::Open(const std::string& name) {
    const std::lock_guard<std::mutex> hold(lock_);
    Simulator* simulator = Find(name);
    if (simulator == nullptr) {
        return {nullptr, OpenFailure::kNotFound, static_cast<uint32_t>(ENOENT)};
    }
    // Claims the programmer in one atomic step, as a closing port detaches without taking lock_.
    // The claim lasts until the port is destroyed.
    if (!simulator->Programmer->TryAttach()) {
        return {nullptr, OpenFailure::kInUse, static_cast<uint32_t>(EBUSY)};
    }
    return {std::make_unique<SimSerialPort>(simulator->Programmer, simulator->Clock),
            OpenFailure::kNone, 0};
}

}  // namespace ostra::sim
