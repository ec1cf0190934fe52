#include "programming/EepromBackup.h"

#include <ctime>
#include <system_error>

#include "platform/DurableFile.h"
#include "platform/LocalTime.h"
#include "programmer/ChipTable.h"
#include "programmer/HexWriter.h"

namespace ostra {

std::filesystem::path SaveEepromBackup(const std::filesystem::path& folder,
                                       const std::string& chipName, const uint8_t* data,
                                       std::size_t size,
                                       std::chrono::system_clock::time_point when) {
    std::error_code error;
    // The EEPROM may hold a device's keys or settings: only its owner reads the backups.
    if (std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    if (error) {
        throw std::runtime_error("Cannot create the EEPROM backup folder " + folder.string() +
                                 ": " + error.message());
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const std::tm local = LocalCalendarTime(seconds);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Two runs within one second must not share a file.
    std::filesystem::path path = folder / (chipName + "-" + stamp + ".eep.hex");
    for (int n = 2; std::filesystem::exists(path); ++n) {
        path = folder / (chipName + "-" + stamp + "-" + std::to_string(n) + ".eep.hex");
    }
    WriteFileDurably(path, FormatIntelHex(data, size),
                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
}

std::optional<std::string> BackupChipName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const ChipInfo* chip = FindChipByName(name.substr(0, dash));
    if (chip == nullptr) {
        return std::nullopt;
    }
    return std::string(chip->Name);
}

}  // namespace ostra
