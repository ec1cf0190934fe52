#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "programmer/Progress.h"
#include "programming/ChipConnection.h"

namespace ostra {

struct ChipMemories {
    std::string Chip;
    std::vector<uint8_t> Flash;   // empty unless asked for
    std::vector<uint8_t> Eeprom;  // empty unless asked for
};

// Identifies the chip and reads the memories asked for, changing nothing on it. Link failures
// are thrown as EProgError.
// stop: asked while the link waits on the line; true aborts with code 14.
ChipMemories ReadChipMemories(PortOpener& ports, const std::string& portName, bool flash,
                              bool eeprom, ProgressHook progress = {},
                              SerialPort::StopCheck stop = {});

// Writes an EEPROM backup file back to the connected chip, every block of it (blank ones too: the
// chip may hold other bytes there), then reads the whole EEPROM back and compares. The file is
// checked before the port opens (LoadEepromBackup), the chip before anything is written.
// Returns the chip's name. Throws EProgError for link failures and std::runtime_error, naming
// the file, when the file does not fit the chip or the EEPROM does not read back as written.
std::string RestoreEepromBackup(PortOpener& ports, const std::string& portName,
                                const std::string& backupFile, const ChipJobReport& report = {});

// Saves memory contents as Intel HEX when the name ends in ".hex" (any case), otherwise as raw
// binary. Throws std::runtime_error when the file cannot be written.
void SaveMemoryFile(const std::string& fileName, const std::vector<uint8_t>& contents);

}  // namespace ostra
