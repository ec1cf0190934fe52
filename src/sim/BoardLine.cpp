/*
 * Plays a row of boards passing one programmer by swapping the contents of the simulator's single
 * target. The programmer reports commands, resets and the closing of the line through the
 * HostWatch calls, from which this code works out when the host is done with a board and sets
 * leaveAt_. Tick then compares the clock with leaveAt_ and arriveAt_ and carries out the change. A
 * command is reported before it runs, so the programming mode seen here is the one before it. Keep
 * and Arrive share one file layout: flash, EEPROM, fuses, one lock byte.
 */
#include "sim/BoardLine.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "programmer/Instructions.h"

namespace ostra::sim {

namespace {

constexpr uint8_t kCmdInstruction = 'I';
constexpr uint8_t kCmdResetHigh = 'H';
constexpr uint8_t kCmdLeave = 'D';

// Compares a prefix only, so addresses and data further on do not matter. The length is not
// checked here: an 'I' command comes with five parameters, enough for the counts of 1 and 2 used
// below.
bool Is(const std::vector<uint8_t>& bytes, const Instruction& instruction, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != instruction.Bytes[i]) {
            return false;
        }
    }
    return true;
}

// Commands that move memory contents: a session with one of them is more than a look.
bool MovesMemory(uint8_t command) {
    return command == 'r' || command == 'R' || command == 'w' || command == 'W' || command == 'S';
}

}  // namespace

BoardLine::BoardLine(ProgrammerSim& programmer, BoardLineOptions options)
    : programmer_(programmer),
      options_(std::move(options)),
      flash_(programmer.Target().Flash()),
      eeprom_(programmer.Target().Eeprom()),
      fuses_(programmer.Target().Fuses()) {
    // The model copies above must be taken first, since Arrive may write a board number or a kept
    // file into the target.
    Arrive();
    programmer_.SetWatch(this);
}

BoardLine::~BoardLine() {
    programmer_.SetWatch(nullptr);
    // Reads the target, so the programmer has to outlive this object.
    Keep();
}

std::filesystem::path BoardLine::KeptFile(int board) const {
    return options_.KeptIn / ("board-" + std::to_string(board) + ".bin");
}

// The target is the same object for every board, so memories, lock bits and sync behaviour left by
// the last one must be set again here. A kept file is laid over the model and the board number,
// and so wins over both.
void BoardLine::Arrive() {
    arriveAt_.reset();
    ++board_;
    present_ = true;
    busy_ = false;
    AvrTarget& target = programmer_.Target();
    target.Flash() = flash_;
    target.Eeprom() = eeprom_;
    target.Fuses() = fuses_;
    target.LockBits() = 0xFF;
    // Board 258 (0x0102) gets 0x02 and then 0x01.
    if (options_.Distinct && eeprom_.size() >= 2) {
        target.Eeprom()[eeprom_.size() - 2] = static_cast<uint8_t>(board_ & 0xFF);
        target.Eeprom()[eeprom_.size() - 1] = static_cast<uint8_t>(board_ >> 8);
    }
    if (!options_.KeptIn.empty()) {
        // A board kept from an earlier run comes back as it left.
        std::ifstream in(KeptFile(board_), std::ios::binary);
        const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // A missing file reads as zero bytes and fails this test, as does one of another total
        // size; the board then stays as the model made it. The 1 is the lock byte.
        if (kept.size() == flash_.size() + eeprom_.size() + fuses_.size() + 1) {
            auto at = kept.begin();
            std::copy_n(at, flash_.size(), target.Flash().begin());
            at += static_cast<std::ptrdiff_t>(flash_.size());
            std::copy_n(at, eeprom_.size(), target.Eeprom().begin());
            at += static_cast<std::ptrdiff_t>(eeprom_.size());
            std::copy_n(at, fuses_.size(), target.Fuses().begin());
            target.LockBits() = kept.back();
        }
    }
    // Put on the programmer out of programming mode, whatever the adapter's reset line does.
    target.SetReset(false);
    target.SetNeverSync(options_.Mute.count(board_) != 0);
    const auto dead = options_.DeadAfter.find(board_);
    // The option counts from the board's arrival, the fault from the programmer's running count:
    // 1000 for a board that comes after 5000 received bytes gives 6000.
    programmer_.Fault().DeadAfter =
        dead == options_.DeadAfter.end()
            ? std::nullopt
            : std::optional<uint64_t>(programmer_.ReceivedCount() + dead->second);
}

void BoardLine::Leave(Time at) {
    // Has to come before present_ is cleared, since Keep does nothing without a board.
    Keep();
    present_ = false;
    busy_ = false;
    leaveAt_.reset();
    AvrTarget& target = programmer_.Target();
    target.SetReset(false);
    target.SetNeverSync(true);
    // The adapter itself stays: only the chip behind it is gone.
    programmer_.Fault().DeadAfter.reset();
    if (board_ < options_.Boards) {
        arriveAt_ = at + options_.SwapGap;
    }
}

void BoardLine::LeaveSoon() {
    // The first call sets the time; further tries while the board waits do not put it off.
    if (present_ && !leaveAt_) {
        leaveAt_ = now_ + options_.BoardStays;
    }
}

void BoardLine::EndSession() {
    busy_ = false;
    LeaveSoon();
}

void BoardLine::Keep() {
    if (options_.KeptIn.empty() || !present_) {
        return;
    }
    AvrTarget& target = programmer_.Target();
    std::vector<uint8_t> bytes(target.Flash());
    bytes.insert(bytes.end(), target.Eeprom().begin(), target.Eeprom().end());
    bytes.insert(bytes.end(), target.Fuses().begin(), target.Fuses().end());
    bytes.push_back(target.LockBits());
    // Written aside and renamed, so that a stop in the middle leaves the board as it was.
    std::error_code ignored;
    std::filesystem::create_directories(options_.KeptIn, ignored);
    const std::filesystem::path file = KeptFile(board_);
    std::filesystem::path partial = file;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Returning before the rename keeps the last complete file.
        if (!out.flush()) {
            return;
        }
    }
    std::filesystem::rename(partial, file, ignored);
}

// Leave gets the planned time, not now_, so a late tick does not stretch the gap: with leaveAt_ at
// 1500 ms and a SwapGap of 1000 ms, a tick at 3000 ms takes the board off and, because arrival is
// tested second, brings the next one in the same call.
void BoardLine::Tick(Time now) {
    // A paced line tells a byte's time ahead of the moment it reads the clock again.
    now_ = std::max(now_, now);
    if (present_ && leaveAt_ && now_ >= *leaveAt_) {
        Leave(*leaveAt_);
    }
    if (!present_ && arriveAt_ && now_ >= *arriveAt_) {
        Arrive();
    }
}

void BoardLine::Command(uint8_t command, const std::vector<uint8_t>& parameters) {
    if (!present_) {
        return;
    }
    const AvrTarget& target = programmer_.Target();
    if (command == kCmdInstruction) {
        if (Is(parameters, kProgrammingEnable, 2)) {
            // A new try: a session that never left programming mode is over, and a chip that
            // never answers has been tried.
            if (busy_) {
                EndSession();
            }
            if (options_.Mute.count(board_) != 0) {
                LeaveSoon();
            }
            return;
        }
        if (!target.InProgrammingMode()) {
            return;
        }
        if (Is(parameters, kChipErase, 2)) {
            ++erases_[board_];
        }
        // Only the first byte is compared, so a signature read at any address leaves busy_ as it
        // is.
        if (!Is(parameters, ReadSignatureByte(0), 1)) {
            busy_ = true;
        }
    } else if (command == kCmdLeave || command == kCmdResetHigh) {
        if (busy_) {
            EndSession();
        }
    } else if (MovesMemory(command) && target.InProgrammingMode()) {
        busy_ = true;
    }
}

void BoardLine::AdapterReset() {
    if (busy_) {
        EndSession();
    }
    // Receive drops bytes on a dead line before Command hears of them, so the host's next try
    // shows here, as a reset.
    if (programmer_.LineDead()) {
        LeaveSoon();
    }
}

void BoardLine::HostClosed() {
    if (busy_) {
        EndSession();
    }
    // The board may stay on the line after this; Leave or the destructor then keeps it again.
    Keep();
}

}  // namespace ostra::sim
