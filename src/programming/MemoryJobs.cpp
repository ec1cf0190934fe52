#include "programming/MemoryJobs.h"

#include <memory>
#include <stdexcept>

#include "platform/DurableFile.h"
#include "programmer/AsciiText.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/HexWriter.h"
#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "programming/EepromBackup.h"

namespace ostra {

ChipMemories ReadChipMemories(PortOpener& ports, const std::string& portName, bool flash,
                              bool eeprom, ProgressHook progress, SerialPort::StopCheck stop) {
    auto link = ConnectToChip(ports, portName, {{}, progress, std::move(stop)});
    ChipMemories memories;
    memories.Chip = link->Chip.Name;
    if (flash) {
        const int32_t size = link->ReadFlash();
        memories.Flash.assign(link->FlashImage.begin(), link->FlashImage.begin() + size);
    }
    if (eeprom) {
        link->ReadEeprom();
        memories.Eeprom.assign(link->EepromImage.begin(),
                               link->EepromImage.begin() + link->Chip.EepromSize);
    }
    link->LeaveProgrammingMode();
    return memories;
}

std::string RestoreEepromBackup(PortOpener& ports, const std::string& portName,
                                const std::string& backupFile, ProgressHook progress,
                                SerialPort::StopCheck stop) {
    const std::optional<std::string> madeFrom = BackupChipName(backupFile);
    if (!madeFrom) {
        throw std::runtime_error("The name of " + backupFile +
                                 " does not say which chip it was made from");
    }
    auto link = ConnectToChip(ports, portName, {{}, progress, std::move(stop)});
    if (*madeFrom != link->Chip.Name) {
        throw std::runtime_error("The backup was made from an " + *madeFrom +
                                 ", but the connected chip is an " + link->Chip.Name);
    }
    // A backup that does not cover the whole EEPROM would leave the rest as the device has it
    // now, which is no restore at all.
    const int32_t size = LoadHexFile(backupFile, link->EepromImage.data(), link->Chip.EepromSize);
    if (size < link->Chip.EepromSize) {
        throw std::runtime_error(backupFile + " holds " + std::to_string(size) + " bytes, the " +
                                 link->Chip.Name + "'s EEPROM has " +
                                 std::to_string(link->Chip.EepromSize));
    }
    link->WriteEeprom();
    link->LeaveProgrammingMode();
    return link->Chip.Name;
}

void SaveMemoryFile(const std::string& fileName, const std::vector<uint8_t>& contents) {
    if (EndsWithIgnoringAsciiCase(fileName, ".hex")) {
        WriteFileDurably(fileName, FormatIntelHex(contents.data(), contents.size()));
    } else {
        WriteFileDurably(fileName, std::string(contents.begin(), contents.end()));
    }
}

}  // namespace ostra
