#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostra {

// Saves a device's EEPROM before the chip is erased, as Intel HEX in the given folder, named by
// chip, local time to the millisecond and port:
//   <chip>-<YYYYMMDD-HHMMSS.mmm>-<port>[-n].eep.hex
// e.g. ATmega644P-20261215-134502.120-_dev_ttyUSB0.eep.hex. The file is created, never put in
// place of another: a name already taken gets the next free -n (2, 3, ...). Returns the file's
// path; throws std::runtime_error when the backup cannot be written durably.
std::filesystem::path SaveEepromBackup(const std::filesystem::path& folder,
                                       const std::string& chipName, const std::string& portName,
                                       const uint8_t* data, std::size_t size,
                                       std::chrono::system_clock::time_point when);

// The port as a backup's name carries it: every character other than an ASCII letter, a digit,
// "." and "_" becomes "_".
std::string BackupPortText(const std::string& portName);

// The chip a backup file was made from, as its name gives it; nothing for a name that does not
// start with a chip of the chip table followed by "-".
std::optional<std::string> BackupChipName(const std::filesystem::path& file);

// A backup as it goes back onto a chip: the chip its name gives and that chip's whole EEPROM.
struct EepromBackupImage {
    std::string Chip;
    std::vector<uint8_t> Bytes;  // the chip's EEPROM size
};

// Loads a backup to put it back: its name must give the chip, and its Intel HEX must hold every
// byte of that chip's EEPROM and nothing beyond. Throws std::runtime_error that names the file
// and says what is wrong with it.
EepromBackupImage LoadEepromBackup(const std::string& file);

// The path as records keep it: absolute and without "." or "..", so that the records of a run
// and of a later restore name one backup alike.
std::filesystem::path RecordedBackupPath(const std::string& file);

// Throws std::runtime_error naming the file when the connected chip is not the one the backup
// was made from.
void CheckBackupChip(const EepromBackupImage& backup, const std::string& file,
                     const std::string& connectedChip);

}  // namespace ostra
