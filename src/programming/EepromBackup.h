#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ostra {

// Saves a device's EEPROM before the chip is erased, as Intel HEX in the given folder, named by
// chip and time (e.g. ATmega644P-20261215-134502.eep.hex). Returns the file's path; throws
// std::runtime_error when the backup cannot be written durably.
std::filesystem::path SaveEepromBackup(const std::filesystem::path& folder,
                                       const std::string& chipName, const uint8_t* data,
                                       std::size_t size,
                                       std::chrono::system_clock::time_point when);

// The chip a backup file was made from, as its name gives it; nothing for a name that does not
// start with a chip of the chip table followed by "-".
std::optional<std::string> BackupChipName(const std::filesystem::path& file);

}  // namespace ostra
