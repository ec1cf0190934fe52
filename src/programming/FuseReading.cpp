#include "programming/FuseReading.h"

#include <stdexcept>

#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "programming/NumberText.h"

namespace ostra {

namespace {

// One read instruction; the chip answers in the fourth byte. The fifth byte is 0, as with the
// signature reads.
uint8_t ReadByteInstruction(TRavaRava& link, uint8_t b1, uint8_t b2, uint8_t b3) {
    link.SendInstruction(b1, b2, b3, 0x00, 0);
    return link.InBuffer[3];
}

}  // namespace

FuseReading ReadFuseBytes(TRavaRava& link) {
    const ChipFuseBytes& has = link.Chip.Fuses;
    FuseReading reading;
    reading.Chip = link.Chip.Name;
    if (has.LowFuse) {
        reading.Low = ReadByteInstruction(link, 0x50, 0x00, 0x00);
    }
    if (has.HighFuse) {
        reading.High = ReadByteInstruction(link, 0x58, 0x08, 0x00);
    }
    if (has.ExtendedFuse) {
        reading.Extended = ReadByteInstruction(link, 0x50, 0x08, 0x00);
    }
    if (has.LockBits) {
        reading.Lock = ReadByteInstruction(link, 0x58, 0x00, 0x00);
    }
    for (uint8_t address = 0; address < 3; ++address) {
        reading.Signature[address] = ReadByteInstruction(link, 0x30, 0x00, address);
    }
    for (uint8_t address = 0; address < has.CalibrationBytes; ++address) {
        reading.Calibration.push_back(ReadByteInstruction(link, 0x38, 0x00, address));
    }
    return reading;
}

FuseReading ReadChipFuses(PortOpener& ports, const std::string& portName) {
    auto link = ConnectToChip(ports, portName);
    FuseReading reading = ReadFuseBytes(*link);
    link->LeaveProgrammingMode();
    return reading;
}

void CheckWrittenFuses(TRavaRava& link, const WrittenFuses& written,
                       const std::function<void(const std::string&)>& log) {
    struct Fuse {
        const std::string& Text;
        const char* Name;
        uint8_t B1, B2;
    };
    for (const Fuse& fuse :
         {Fuse{written.Low, "Lo", 0x50, 0x00}, Fuse{written.High, "Hi", 0x58, 0x08},
          Fuse{written.Extended, "Ex", 0x50, 0x08}}) {
        if (fuse.Text.empty()) {
            continue;
        }
        const auto wanted = static_cast<uint8_t>(ParseNumberText(fuse.Text) & 0xFF);
        const uint8_t found = ReadByteInstruction(link, fuse.B1, fuse.B2, 0x00);
        log(std::string("reading back ") + fuse.Name + " fuse: 0x" + HexByte(found));
        if (found != wanted) {
            throw std::runtime_error(std::string("The ") + fuse.Name + " fuse reads back as 0x" +
                                     HexByte(found) + ", not 0x" + HexByte(wanted) +
                                     " as written; stopped before the erase.");
        }
    }
}

std::string HexByte(uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace ostra
