/*
 * Copies a chip's memories out, puts an EEPROM backup back, and saves memory bytes to a file. The
 * two chip jobs each connect a link of their own and work through its image buffers: a read fills
 * the image, a write sends it. Both take the chip out of programming mode as the last step of a
 * successful job. Saving needs no chip and works on the bytes it is given.
 */
#include "programming/MemoryJobs.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/DurableFile.h"
#include "platform/Utf8Path.h"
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
    memories.Chip = link->Chip().Name;
    if (flash) {
        const int32_t size = link->ReadFlash();
        // The image buffer has one fixed size for all chips, so only its first size bytes belong
        // to this one.
        memories.Flash.assign(link->FlashImage().begin(), link->FlashImage().begin() + size);
    }
    if (eeprom) {
        link->ReadEeprom();
        memories.Eeprom.assign(link->EepromImage().begin(),
                               link->EepromImage().begin() + link->Chip().EepromSize);
    }
    link->LeaveProgrammingMode();
    return memories;
}

std::string RestoreEepromBackup(PortOpener& ports, const std::string& portName,
                                const std::string& backupFile, const ChipJobReport& report) {
    const EepromBackupImage backup = LoadEepromBackup(backupFile);
    auto link = ConnectToChip(ports, portName, report);
    CheckBackupChip(backup, backupFile, link->Chip().Name);
    link->SetEepromImage(backup.Bytes);
    link->WriteEeprom(BlankBlocks::kWrite);
    // Each block was verified as it was written; the whole read shows that no write strayed.
    link->ReadEeprom();
    // The read has just replaced the image that was sent with the chip's own bytes, so
    // backup.Bytes is the only copy left to compare with.
    std::size_t differing = 0;
    std::size_t first = 0;
    // Counting down leaves the lowest differing address in first: with differences at 0x0010 and
    // 0x0200 it is set to 0x0200, then to 0x0010. The test comes before the decrement, so the
    // unsigned index ends cleanly after 0.
    for (std::size_t i = backup.Bytes.size(); i-- > 0;) {
        if (link->EepromImage()[i] != backup.Bytes[i]) {
            ++differing;
            first = i;
        }
    }
    if (differing > 0) {
        char at[24];
        std::snprintf(at, sizeof at, "0x%04X", static_cast<unsigned>(first));
        throw std::runtime_error("The " + std::string(link->Chip().Name) +
                                 "'s EEPROM differs from " + backupFile + " after the restore in " +
                                 std::to_string(differing) + (differing == 1 ? " byte" : " bytes") +
                                 ", the first at " + at);
    }
    link->LeaveProgrammingMode();
    return link->Chip().Name;
}

void SaveMemoryFile(const std::string& fileName, const std::vector<uint8_t>& contents) {
    if (EndsWithIgnoringAsciiCase(fileName, ".hex")) {
        WriteFileDurably(PathFromUtf8(fileName), FormatIntelHex(contents.data(), contents.size()));
    } else {
        // The string serves as a plain byte container; its length comes from the iterators, so
        // zero bytes in the memory do not cut the file short.
        WriteFileDurably(PathFromUtf8(fileName), std::string(contents.begin(), contents.end()));
    }
}

}  // namespace ostra
