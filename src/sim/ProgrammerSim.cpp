/*
 * Answers a host's byte stream as a serial programmer does and passes the work to the simulated
 * AVR target as four-byte instructions. Receive gathers a command byte and its parameters until
 * ParameterCount is met, tells the watch, and has Execute run the command; answers go through Emit
 * into output_. at_ is how far the programmer's own work has got and readyAt_ when it can take the
 * next command; both may run ahead of now_. Read faults are worked into the answers on their way
 * out, so the target's memories stay as they were written.
 */
#include "sim/ProgrammerSim.h"

#include <algorithm>

namespace ostra::sim {

ProgrammerSim::ProgrammerSim(const ChipInfo& chip) : target_(chip) {}

// The watch is told while the target is still in its old state. A half-received command is
// dropped, but at_ and readyAt_ stay, so a write still running is waited for after the reset too.
void ProgrammerSim::Reset() {
    if (watch_ != nullptr) {
        watch_->AdapterReset();
    }
    command_ = -1;
    parameters_.clear();
    target_.SetReset(false);
}

void ProgrammerSim::Emit(uint8_t byte) {
    if (!faults_.Silent) {
        output_.push_back(byte);
    }
}

// Asked again after each byte, because for 'w' and 'W' the total is known only once the count has
// arrived. Until then the 4 or 6 returned is more than the bytes held, so the command cannot run
// early. A 'w' with a count of 16 goes from 4 to 20 at its third parameter.
std::size_t ProgrammerSim::ParameterCount() const {
    // Fixed parameter bytes, plus the data bytes whose count is a parameter itself.
    switch (command_) {
        case 'I':
            return 5;
        case 't':
            return 2;
        case 'r':
            return 3;
        case 'R':
            return 4;
        case 'S':
            return 6;
        case 'w':
            return parameters_.size() < 3 ? 4 : 4 + parameters_[2];
        case 'W':
            return parameters_.size() < 4 ? 6 : 6 + parameters_[3];
        default:
            return 0;
    }
}

void ProgrammerSim::Receive(uint8_t byte) {
    // Counted before the dead-line test, so bytes that get no answer count as well.
    ++received_;
    if (LineDead()) {
        return;
    }
    // With no command open, the byte is a command. If readyAt_ is 9000 and the clock stands at
    // 5000, 4000 is added to waitedOut_ and the command starts at 9000.
    if (command_ < 0) {
        // A command that comes while the chip is busy is answered once it is done.
        const HostWatch::Time from = std::max(now_, at_);
        if (readyAt_ > from) {
            waitedOut_ += readyAt_ - from;
        }
        at_ = std::max(from, readyAt_);
        answerAt_ = at_;
        command_ = byte;
        transcript_.AddCommand(static_cast<char>(byte));
        const bool badEcho =
            faults_.BadEcho || (faults_.BadEchoAfter && received_ > *faults_.BadEchoAfter);
        Emit(badEcho ? static_cast<uint8_t>(byte ^ 0x01) : byte);
    } else {
        parameters_.push_back(byte);
    }
    // Holds at once for a command without parameters, which then runs right after its echo.
    if (parameters_.size() == ParameterCount()) {
        if (watch_ != nullptr) {
            watch_->Command(static_cast<uint8_t>(command_), parameters_);
        }
        at_ = std::max(at_, now_);
        Execute();
        // Takes in a write this command has just started: the command is over, but the next one
        // has to wait for the chip.
        readyAt_ = std::max(at_, target_.BusyUntil());
        command_ = -1;
        parameters_.clear();
    }
    // received_ passes each value once, so the garbage comes a single time, behind whatever answer
    // this byte set off.
    if (faults_.GarbageAfter && received_ == *faults_.GarbageAfter) {
        for (uint8_t garbage : faults_.Garbage) {
            Emit(garbage);
        }
    }
}

// Only a read that starts at the listed address matches, not one that runs across it, and only its
// first byte changes. Each match uses up one attempt, so a host that keeps reading gets the true
// data in the end. The caller must hand over at least one byte.
void ProgrammerSim::ApplyCorruption(ReadCorruption::Memory memory, uint32_t address,
                                    uint8_t* data) {
    for (ReadCorruption& corruption : corruptions_) {
        if (corruption.Target == memory && corruption.Address == address &&
            corruption.Attempts > 0) {
            --corruption.Attempts;
            data[0] ^= 0x5A;
        }
    }
}

// Positions run on over all 'r' commands instead of starting again with each answer. A repeated
// byte takes one position, and a flip shows in both copies. Position 13 flips bit 5, an XOR with
// 0x20.
void ProgrammerSim::EmitEepromAnswer(const std::vector<uint8_t>& data) {
    auto listed = [](const std::vector<uint64_t>& positions, uint64_t position) {
        return std::find(positions.begin(), positions.end(), position) != positions.end();
    };
    for (uint8_t byte : data) {
        const uint64_t position = eepromSent_++;
        if (listed(faults_.FlipEepromRead, position)) {
            byte ^= static_cast<uint8_t>(1u << (position % 8));
        }
        if (listed(faults_.RepeatEepromRead, position)) {
            Emit(byte);
        }
        Emit(byte);
    }
}

// Relies on Receive having gathered ParameterCount bytes: indexes and lengths are not checked
// again here. Addresses come high byte first and count bytes, not words, for the flash too.
void ProgrammerSim::Execute() {
    const std::vector<uint8_t>& p = parameters_;
    auto address24 = [&p]() { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; };
    auto address16 = [&p]() { return (uint32_t{p[0]} << 8) | p[1]; };
    switch (command_) {
        case 'I': {
            // The fifth parameter is taken off the line but not passed on.
            auto answer = ToTarget({p[0], p[1], p[2], p[3]});
            for (uint8_t b : answer) {
                Emit(b);
            }
            break;
        }
        case 'H':
            target_.SetReset(false);
            break;
        case 'L':
            target_.SetReset(true);
            break;
        case 'E':
            target_.RestartSync();
            break;
        case 'P':
            break;
        case 'D':
            target_.SetReset(false);
            break;
        case 'V':
            Emit(version_[0]);
            Emit(version_[1]);
            break;
        case 't':
            portTimes_.push_back(static_cast<uint16_t>((p[0] << 8) | p[1]));
            break;
        case 'r': {
            std::vector<uint8_t> data(p[2]);
            ReadEeprom(address16(), data.data(), data.size());
            if (!data.empty()) {
                ApplyCorruption(ReadCorruption::Memory::kEeprom, address16(), data.data());
            }
            EmitEepromAnswer(data);
            break;
        }
        case 'w':
            WriteEeprom(address16(), p.data() + 4, p[2]);
            break;
        case 'R': {
            std::vector<uint8_t> data(p[3]);
            ReadFlash(address24(), data.data(), data.size());
            if (!data.empty()) {
                ApplyCorruption(ReadCorruption::Memory::kFlash, address24(), data.data());
            }
            for (uint8_t b : data) {
                Emit(b);
            }
            break;
        }
        case 'W':
            // The two bytes ahead of the data choose the way: 4 and 127 program the bytes now, 0
            // and 0 only load them, for a later 'S' to write. With other values the data is
            // dropped.
            if (p[4] == 4 && p[5] == 127) {
                WriteFlashBytes(address24(), p.data() + 6, p[3]);
            } else if (p[4] == 0 && p[5] == 0) {
                LoadFlashPage(address24(), p.data() + 6, p[3]);
            }
            break;
        case 'S':
            WriteFlashPage(address24());
            break;
        default:
            break;  // unknown commands are echoed and otherwise ignored
    }
}

namespace {
// In bytes: 0x10000 words, as many as the two address bytes of an instruction can reach.
constexpr uint32_t kExtendedAddressLimit = 0x20000;

uint8_t High(uint32_t value) {
    return static_cast<uint8_t>(value >> 8);
}
uint8_t Low(uint32_t value) {
    return static_cast<uint8_t>(value);
}
// Load or read instruction for the byte's half of its word.
uint8_t HalfOfWord(uint8_t lowInstruction, uint32_t byteAddress) {
    return static_cast<uint8_t>(lowInstruction | ((byteAddress & 1) << 3));
}
}  // namespace

// Each instruction of this programmer goes through here, so none arrives during a write and
// corrupts it. That holds for a busy poll sent with 'I' as well: it reaches the chip once the
// write is done.
std::array<uint8_t, 4> ProgrammerSim::ToTarget(const std::array<uint8_t, 4>& bytes) {
    // Within one command, too: the EEPROM's pages of one "w" each wait for the one before.
    if (target_.BusyUntil() > at_) {
        waitedOut_ += target_.BusyUntil() - at_;
        at_ = target_.BusyUntil();
    }
    return target_.Instruction(bytes, at_);
}

void ProgrammerSim::LoadFlashPage(uint32_t address, const uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t byte = address + static_cast<uint32_t>(i);
        const uint32_t word = byte / 2;
        ToTarget({HalfOfWord(0x40, byte), High(word), Low(word), data[i]});
    }
}

void ProgrammerSim::WriteFlashBytes(uint32_t address, const uint8_t* data, std::size_t count) {
    const bool paged = target_.Sheet().FlashPageWords > 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t byte = address + static_cast<uint32_t>(i);
        const uint32_t word = byte / 2;
        if (paged) {
            // A chip with pages takes a byte as a page of its own: the other cells stay.
            LoadFlashPage(byte, data + i, 1);
            // Every byte costs a full page write, and the next load waits for it in ToTarget.
            WriteFlashPage(byte);
        } else {
            // Without pages the same instruction programs the cell directly, so no page write
            // follows.
            ToTarget({HalfOfWord(0x40, byte), High(word), Low(word), data[i]});
        }
    }
}

void ProgrammerSim::WriteFlashPage(uint32_t address) {
    // The link sets the extended address byte for the pages above 128 KiB itself.
    const uint32_t word = address / 2;
    ToTarget({0x4C, High(word), Low(word), 0x00});
}

void ProgrammerSim::ReadFlash(uint32_t address, uint8_t* out, std::size_t count) {
    const bool extended = target_.Flash().size() > kExtendedAddressLimit;
    // No address gives -1, so on a large chip the first byte always sends the extended address;
    // later ones do so only on a change, as at byte 0x20000, which is word 0x10000 and sends 1.
    // Nothing is remembered between calls, since an 'I' command may have set another value
    // meanwhile.
    int sent = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t byte = address + static_cast<uint32_t>(i);
        const uint32_t word = byte / 2;
        if (extended && sent != static_cast<int>(word >> 16)) {
            sent = static_cast<int>(word >> 16);
            ToTarget({0x4D, 0x00, static_cast<uint8_t>(sent), 0x00});
        }
        out[i] = ToTarget({HalfOfWord(0x20, byte), High(word), Low(word), 0x00})[3];
    }
}

void ProgrammerSim::WriteEeprom(uint32_t address, const uint8_t* data, std::size_t count) {
    const Datasheet& sheet = target_.Sheet();
    const uint32_t pageSize = static_cast<uint32_t>(sheet.EepromPageBytes);
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t byte = address + static_cast<uint32_t>(i);
        // Also keeps a page size of 0 away from the modulo below: the datasheet table gives page
        // instructions only to chips with a page size.
        if (!sheet.EepromPageInstructions) {
            ToTarget({0xC0, High(byte), Low(byte), data[i]});
            continue;
        }
        ToTarget({0xC1, 0x00, static_cast<uint8_t>(byte % pageSize), data[i]});
        // Writes at a page's end or at the last byte. With pages of 4, four bytes from address 6
        // load offsets 2 and 3, write with address 7, then load 0 and 1 and write with address 9.
        if ((byte + 1) % pageSize == 0 || i + 1 == count) {
            ToTarget({0xC2, High(byte), Low(byte), 0x00});
        }
    }
}

void ProgrammerSim::ReadEeprom(uint32_t address, uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t byte = address + static_cast<uint32_t>(i);
        // The data comes back in the last of the four bytes. High drops bits above 16, so a read
        // running past 0xFFFF sends address 0 next.
        out[i] = ToTarget({0xA0, High(byte), Low(byte), 0x00})[3];
    }
}

}  // namespace ostra::sim
