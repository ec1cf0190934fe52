/*
 * Stores a chip's EEPROM as Intel HEX and later turns such a file back into a full image. The chip
 * type travels in the file name alone: SaveEepromBackup puts it first, BackupChipName takes it
 * from there, and LoadEepromBackup sizes the image by it before reading the content. Loading knows
 * nothing of the chip that is connected, so a caller has to pass the image to CheckBackupChip
 * before writing it. A renamed file can therefore become unusable even though its content is
 * intact.
 */
#include "programming/EepromBackup.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "platform/DurableFile.h"
#include "platform/FirmwareFile.h"
#include "platform/LocalTime.h"
#include "platform/Utf8Path.h"
#include "programmer/ChipTable.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/HexWriter.h"
#include "programmer/IntelHexParser.h"

namespace ostra {

namespace {

// Far more than runs could ever start within one millisecond on one port.
constexpr int kMaxNameTries = 10000;

// "20261215-134502.120" in the machine's time zone.
std::string StampText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds towards the past in both steps, so the difference between them is 0 to 999 even
    // for times before 1970. Padded to three digits, 7 ms becomes .007, and names from the same
    // second sort by time.
    const auto milliseconds = floor<std::chrono::milliseconds>(when);
    const auto seconds = floor<std::chrono::seconds>(milliseconds);
    const std::tm local = LocalCalendarTime(system_clock::to_time_t(seconds));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d",
                  static_cast<int>((milliseconds - seconds).count()));
    return std::string(stamp) + fraction;
}

std::string Hex16(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

std::string BackupPortText(const std::string& portName) {
    std::string text = portName;
    for (char& c : text) {
        // The ranges are spelled out so that the locale plays no part. Each byte is judged by
        // itself: /dev/ttyUSB0 becomes _dev_ttyUSB0, and a two-byte UTF-8 letter becomes two
        // underscores. A dash is replaced too, so the one before a -n suffix cannot be taken for
        // part of the port.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_';
        if (!kept) {
            c = '_';
        }
    }
    return text;
}

std::filesystem::path SaveEepromBackup(const std::filesystem::path& folder,
                                       const std::string& chipName, const std::string& portName,
                                       const uint8_t* data, std::size_t size,
                                       std::chrono::system_clock::time_point when) {
    std::error_code error;
    // The EEPROM may hold a device's keys or settings: only its owner reads the backups.
    if (std::filesystem::create_directories(folder, error)) {
        // create_directories returns true only when it made a folder, so the rights of a folder
        // that was already there are left alone.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    // Holds the failure of either call; a folder that already exists is no error.
    if (error) {
        throw std::runtime_error("Cannot create the EEPROM backup folder " + Utf8FromPath(folder) +
                                 ": " + error.message());
    }
    const std::string stem = chipName + "-" + StampText(when) + "-" + BackupPortText(portName);
    const std::string content = FormatIntelHex(data, size);
    // Runs side by side may reach the same name; each creates its own file or takes the next.
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::filesystem::path path =
            folder / PathFromUtf8(stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".eep.hex");
        // False is taken to mean that the name exists, and leads to the next suffix. Other
        // failures have to come as exceptions to get out of the loop.
        if (CreateNewFileDurably(
                path, content,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)) {
            return path;
        }
    }
    throw std::runtime_error("Cannot write an EEPROM backup in " + Utf8FromPath(folder) +
                             ": every name for " + stem + " is taken");
}

std::optional<std::string> BackupChipName(const std::filesystem::path& file) {
    const std::string name = Utf8FromPath(file.filename());
    // The first dash ends the chip's name, so ATmega644P-20261215-134502.120-COM3.eep.hex gives
    // ATmega644P. This works only for chip names without a dash.
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    const ChipInfo* chip = FindChipByName(name.substr(0, dash));
    if (chip == nullptr) {
        return std::nullopt;
    }
    // The table's spelling goes out, not the text cut from the file name, and CheckBackupChip
    // compares that.
    return std::string(chip->Name);
}

EepromBackupImage LoadEepromBackup(const std::string& file) {
    const std::optional<std::string> chipName = BackupChipName(PathFromUtf8(file));
    if (!chipName) {
        throw std::runtime_error("The name of " + file +
                                 " does not say which chip it was made from: an EEPROM backup's "
                                 "name begins with its chip, e.g. ATmega644P-");
    }
    const ChipInfo& chip = *FindChipByName(*chipName);
    // BackupChipName has just found this name in the table, so the pointer is not null.
    const auto size = static_cast<std::size_t>(chip.EepromSize);
    EepromBackupImage image{*chipName, std::vector<uint8_t>(size)};
    // One flag for each EEPROM byte, 1 where the file gave a value. The image alone could not show
    // a gap, because every byte value is possible data.
    std::vector<uint8_t> covered(size);
    try {
        LoadHexFile(file, image.Bytes.data(), chip.EepromSize, covered.data());
    } catch (const FirmwareFileError& error) {
        throw std::runtime_error("Cannot " + error.Action() + " EEPROM backup " + file + ": " +
                                 error.Reason());
    } catch (const HexRecordError& error) {
        // The limit given to the loader is the chip's EEPROM size, so this code means data beyond
        // the chip's end and gets its own message.
        if (error.Code == kAddressOutOfRange) {
            throw std::runtime_error(file + " holds more than the " + image.Chip + "'s EEPROM of " +
                                     std::to_string(size) + " bytes (line " +
                                     std::to_string(error.Line) + ")");
        }
        throw std::runtime_error("EEPROM backup " + DescribeHexError(file, error));
    }
    // A byte the file leaves out would stay as the chip has it now: no restore at all.
    const auto gap = std::find(covered.begin(), covered.end(), uint8_t{0});
    if (gap != covered.end()) {
        // Only the first gap is named, while held counts over the whole image. If 0x0010 to 0x001F
        // are missing from 2048 bytes, the message says 2032 bytes of 2048 and nothing for 0x0010
        // to 0x001F. gapEnd is one past the gap, hence the - 1; it is the end of the image when
        // the gap runs that far.
        const auto gapEnd = std::find(gap, covered.end(), uint8_t{1});
        const auto held = std::count(covered.begin(), covered.end(), uint8_t{1});
        throw std::runtime_error(file + " does not hold the " + image.Chip +
                                 "'s whole EEPROM: " + std::to_string(held) + " bytes of " +
                                 std::to_string(size) + ", nothing for " +
                                 Hex16(static_cast<uint32_t>(gap - covered.begin())) + " to " +
                                 Hex16(static_cast<uint32_t>(gapEnd - covered.begin() - 1)));
    }
    return image;
}

std::filesystem::path RecordedBackupPath(const std::string& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathFromUtf8(file), error);
    // When the current folder cannot be determined, the path is kept as it was given.
    // lexically_normal works on the text alone: /data/x/../b.hex becomes /data/b.hex without a
    // look at the disk or at symbolic links.
    return error ? PathFromUtf8(file) : absolute.lexically_normal();
}

void CheckBackupChip(const EepromBackupImage& backup, const std::string& file,
                     const std::string& connectedChip) {
    // Names are compared and not sizes, because different chips can have the same amount of
    // EEPROM.
    if (backup.Chip != connectedChip) {
        throw std::runtime_error(file + " was made from an " + backup.Chip +
                                 ", but the connected chip is an " + connectedChip);
    }
}

}  // namespace ostra
