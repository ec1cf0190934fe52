#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

namespace ostra {

class TRavaRava;

// What a chip holds beside its memories. A byte the chip does not have (by the chip table) is
// absent.
struct FuseReading {
    std::string Chip;
    std::optional<uint8_t> Low;
    std::optional<uint8_t> High;
    std::optional<uint8_t> Extended;
    std::optional<uint8_t> Lock;
    std::array<uint8_t, 3> Signature{};  // addresses 0, 1, 2
    std::vector<uint8_t> Calibration;    // addresses 0, 1, ...
};

// Reads them with the serial-programming read instructions, on a link whose chip is identified
// and in programming mode.
FuseReading ReadFuseBytes(TRavaRava& link);

// The lock byte, on a link in programming mode; none for a chip without lock bits.
std::optional<uint8_t> ReadLockByte(TRavaRava& link);
// Whether a lock byte locks the memories (LB1 or LB2 programmed): they may read blank then.
inline bool MemoriesLocked(uint8_t lock) {
    return (lock & 0x03) != 0x03;
}

// The whole job: connect, read, leave programming mode. Link failures are thrown as EProgError.
FuseReading ReadChipFuses(PortOpener& ports, const std::string& portName);

// Two upper-case hexadecimal digits, e.g. "0F".
std::string HexByte(uint8_t value);

}  // namespace ostra

namespace ostra {

// The fuse texts a run writes, as the catalog gives them (empty: not written).
struct WrittenFuses {
    const std::string& Low;
    const std::string& High;
    const std::string& Extended;
};

// Reads back each fuse that was written and logs it; throws std::runtime_error naming the first
// fuse whose value differs from what was written.
void CheckWrittenFuses(TRavaRava& link, const WrittenFuses& written,
                       const std::function<void(const std::string&)>& log);

}  // namespace ostra
