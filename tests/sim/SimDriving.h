#pragma once

#include <cstdint>
#include <vector>

#include "sim/AvrTarget.h"
#include "sim/ProgrammerSim.h"

// Driving the simulated chip and programmer from a test, as a programmer and a host would.
namespace ostra::sim {

// One byte of an address or value, for an instruction or a wire command.
inline uint8_t Byte(uint32_t value, int shift) {
    return static_cast<uint8_t>(value >> shift);
}

// A target held in reset and brought into step, ready for memory access.
inline AvrTarget InProgrammingMode(const char* chip) {
    AvrTarget target(*FindChipByName(chip));
    target.SetReset(true);
    target.Instruction({0xAC, 0x53, 0x00, 0x00});
    return target;
}

// The programmer driven byte by byte, as the wire would, on the line's clock.
class ProgrammerDriver {
  public:
    using Bytes = std::vector<uint8_t>;

    explicit ProgrammerDriver(const char* chip) : programmer(*FindChipByName(chip)) {}

    // Feeds the bytes and takes whatever the programmer answered.
    Bytes Send(const Bytes& bytes) {
        for (uint8_t byte : bytes) {
            programmer.Receive(byte);
        }
        Bytes answer(programmer.Output().begin(), programmer.Output().end());
        programmer.Output().clear();
        return answer;
    }
    void EnterProgrammingMode() { Send({'L', 'I', 0xAC, 0x53, 0x00, 0x00, 0x00}); }
    void Instruction(const Bytes& four) {
        Bytes frame = {'I'};
        frame.insert(frame.end(), four.begin(), four.end());
        frame.push_back(0);
        Send(frame);
    }
    // The link's page: "W" pieces of 32 bytes, then "S" with the page's first data byte.
    void WritePage(uint32_t address, const Bytes& bytes) {
        for (uint32_t offset = 0; offset < bytes.size(); offset += 32) {
            const uint32_t at = address + offset;
            Bytes frame = {'W', Byte(at, 16), Byte(at, 8), Byte(at, 0), 32, 0, 0};
            frame.insert(frame.end(), bytes.begin() + offset, bytes.begin() + offset + 32);
            Send(frame);
        }
        Send({'S', Byte(address, 16), Byte(address, 8), Byte(address, 0), 20, 255, bytes[0]});
    }
    // 32 bytes from address, without the echo.
    Bytes ReadFlash(uint32_t address) {
        const Bytes answer = Send({'R', Byte(address, 16), Byte(address, 8), Byte(address, 0), 32});
        return Bytes(answer.begin() + 1, answer.end());
    }
    Bytes ReadEeprom(uint32_t address) {
        const Bytes answer = Send({'r', Byte(address, 8), Byte(address, 0), 32});
        return Bytes(answer.begin() + 1, answer.end());
    }

    ProgrammerSim programmer;
};

}  // namespace ostra::sim
