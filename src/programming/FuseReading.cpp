/*
 * Reads a chip's fuse, lock, signature and calibration bytes, and compares fuses written earlier
 * with what the chip now returns. The reads go through ReadAnswer, one instruction for each byte,
 * and the chip's table entry decides which of the optional ones ReadFuseBytes and ReadLockByte
 * send. ReadFuseBytes, ReadLockByte and CheckWrittenFuses work on a link that is already in
 * programming mode and leave it there, while ReadChipFuses makes its own connection and ends the
 * mode itself.
 */
#include "programming/FuseReading.h"

#include <stdexcept>

#include "programmer/Instructions.h"
#include "programmer/RavaRava.h"
#include "programming/ChipConnection.h"
#include "programming/NumberText.h"

namespace ostra {

namespace {

// One read instruction; the chip answers in the fourth byte.
uint8_t ReadAnswer(TRavaRava& link, const Instruction& instruction) {
    link.SendInstruction(instruction);
    return link.InBuffer[3];
}

}  // namespace

FuseReading ReadFuseBytes(TRavaRava& link) {
    const ChipFuseBytes& has = link.Chip().Fuses;
    FuseReading reading;
    reading.Chip = link.Chip().Name;
    // A byte that the chip does not have is not asked for, and its field stays as FuseReading sets
    // it up.
    if (has.LowFuse) {
        reading.Low = ReadAnswer(link, ReadFuseInstruction(FuseByte::kLow));
    }
    if (has.HighFuse) {
        reading.High = ReadAnswer(link, ReadFuseInstruction(FuseByte::kHigh));
    }
    if (has.ExtendedFuse) {
        reading.Extended = ReadAnswer(link, ReadFuseInstruction(FuseByte::kExtended));
    }
    if (has.LockBits) {
        reading.Lock = ReadAnswer(link, kReadLockBits);
    }
    // The three signature bytes are read from every chip, without a flag in the table.
    for (uint8_t address = 0; address < 3; ++address) {
        reading.Signature[address] = ReadAnswer(link, ReadSignatureByte(address));
    }
    // The number comes from the chip's table entry; 0 leaves the list empty.
    for (uint8_t address = 0; address < has.CalibrationBytes; ++address) {
        reading.Calibration.push_back(ReadAnswer(link, ReadCalibrationByte(address)));
    }
    return reading;
}

std::optional<uint8_t> ReadLockByte(TRavaRava& link) {
    if (!link.Chip().Fuses.LockBits) {
        return std::nullopt;
    }
    return ReadAnswer(link, kReadLockBits);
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
        // A reference is enough, because written outlives the loop.
        const std::string& Text;
        const char* Name;
        FuseByte Byte;
    };
    for (const Fuse& fuse :
         {Fuse{written.Low, "Lo", FuseByte::kLow}, Fuse{written.High, "Hi", FuseByte::kHigh},
          Fuse{written.Extended, "Ex", FuseByte::kExtended}}) {
        // A fuse without a text has no wanted value, so it is neither read nor logged.
        if (fuse.Text.empty()) {
            continue;
        }
        // Only the low eight bits count: a text worth 473 (0x1D9) is compared as 0xD9.
        const auto wanted = static_cast<uint8_t>(ParseNumberText(fuse.Text) & 0xFF);
        const uint8_t found = ReadAnswer(link, ReadFuseInstruction(fuse.Byte));
        log(std::string("reading back ") + fuse.Name + " fuse: 0x" + HexByte(found));
        // The first mismatch ends the check, so the fuses after it are not read. The value found
        // is already in the log by then.
        if (found != wanted) {
            throw std::runtime_error(std::string("The ") + fuse.Name + " fuse reads back as 0x" +
                                     HexByte(found) + ", not 0x" + HexByte(wanted) +
                                     " as written; stopped before the erase.");
        }
    }
}

std::string HexByte(uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // High half first: 0x2F gives the digits at 2 and 15, so the text is 2F, always two characters
    // and without 0x.
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace ostra
