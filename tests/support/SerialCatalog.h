#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "programmer/HexWriter.h"
#include "support/TestSupport.h"

namespace ostra::test {

// Item 1 of a catalog: one chip, a firmware of FirmwareBytes bytes of 0x3C, and a serial number
// of series Counter (First…Last, kept in Store) in four binary bytes at EEPROM 0x10.
struct SerialCatalog {
    std::string Store;
    std::string Counter = "boards";
    uint64_t First = 1000;
    uint64_t Last = 99999;
    std::string Chip = "ATmega644P";
    std::size_t FirmwareBytes = 4096;
};

// Writes the catalog file and its firmware (folder/Firmware/board.hex beside it).
inline void WriteSerialCatalog(const std::filesystem::path& file, const SerialCatalog& item) {
    const std::filesystem::path firmwareFolder = file.parent_path() / "Firmware";
    std::filesystem::create_directories(firmwareFolder);
    const std::vector<uint8_t> firmware(item.FirmwareBytes, 0x3C);
    WriteIntelHexFile((firmwareFolder / "board.hex").string(), firmware.data(), firmware.size());
    WriteFileText(
        file,
        "[VERSION]\nInfo_1=Serial numbers\n\n[ITEM_1]\nNAME=Board\n"
        "Firmware=board.hex\nProcessor_1=" +
            item.Chip + "\nSerial_Counter=" + item.Counter + "\nSerial_Store=" + item.Store +
            "\nSerial_Address=0x10\nSerial_Format=binary\nSerial_Size=4\n"
            "Serial_First=" +
            std::to_string(item.First) + "\nSerial_Last=" + std::to_string(item.Last) + "\n");
}

}  // namespace ostra::test
