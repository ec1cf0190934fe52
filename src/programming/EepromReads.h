#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace ostra {

class TRavaRava;

// The most whole EEPROM reads a run makes before it gives up on the line.
inline constexpr int kMaxEepromReads = 4;

// No two reads in a row agreed: the copy of the EEPROM cannot be trusted.
class EepromReadsDisagree : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the chip's EEPROM into the link's EepromImage until two reads in a row agree. The line
// has no checksum: a byte spoiled on the way would otherwise go into the backup and, after the
// erase, onto the chip. Each read reports phases 6 and 7 as ReadEeprom does, and each that
// differs from the one before is logged. Throws EepromReadsDisagree, after logging it, when
// kMaxEepromReads reads pass without two in a row agreeing; link failures as EProgError.
void ReadEepromUntilAgreed(TRavaRava& link, const std::function<void(const std::string&)>& log);

}  // namespace ostra
