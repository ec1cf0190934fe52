/*
 * Simulates an AVR chip as seen through its four-byte serial programming instructions. Instruction
 * checks that a session is open, then lets Execute read or change the memories and fill in the
 * answer. A write changes its cells at once, and Busy notes which cells and until when; an
 * instruction other than the ready poll that comes before that time makes Corrupt spoil them. Time
 * is passed in by the caller, so nothing here waits.
 */
#include "sim/AvrTarget.h"

#include <algorithm>

namespace ostra::sim {

namespace {
constexpr uint8_t kErased = 0xFF;
// What an interrupted write leaves in its cells: nothing a read could trust.
constexpr uint8_t kSpoiled = 0x5A;

// A chip the datasheet table lacks (a test's own row) gets its pages from the chip table.
Datasheet SheetFor(const ChipInfo& chip) {
    if (const Datasheet* sheet = FindDatasheet(chip.Name)) {
        return *sheet;
    }
    // The chip table's page size is halved into words, so 64 becomes 32; a size of 1 gives 0,
    // which Execute takes as a flash without pages. The -1 stands for no EESAVE fuse, so a chip
    // erase clears the EEPROM unless eepromKeptByErase_ is set.
    return {chip.Name, chip.PageSize > 1 ? chip.PageSize / 2 : 0, 0, false, -1, 0, kStandInBusy};
}
}  // namespace

// The buffers hold at least one element, because Execute takes addresses modulo the EEPROM
// buffer's size. They are sized from sheet_, which must therefore be declared before them. In the
// EEPROM buffer -1 means not loaded, since 0xFF is a value that can be written.
AvrTarget::AvrTarget(const ChipInfo& chip)
    : chip_(chip),
      sheet_(SheetFor(chip)),
      signature_{0x1E, chip.Signature[0], chip.Signature[1]},
      flash_(static_cast<std::size_t>(chip.FlashSize), kErased),
      eeprom_(static_cast<std::size_t>(chip.EepromSize), kErased),
      pageBuffer_(static_cast<std::size_t>(std::max(sheet_.FlashPageWords * 2, 1)), kErased),
      eepromPageBuffer_(static_cast<std::size_t>(std::max(sheet_.EepromPageBytes, 1)), -1) {
    // Distinct made-up factory values, one per oscillator setting.
    for (uint8_t i = 0; i < chip.Fuses.CalibrationBytes; ++i) {
        // Gives 0xA4, 0xB5, 0xC6 and so on, so a read of the wrong index shows.
        calibration_.push_back(static_cast<uint8_t>(0xA4 + 0x11 * i));
    }
}

void AvrTarget::SetSignature(uint8_t first, uint8_t second) {
    signature_[1] = first;
    signature_[2] = second;
}

void AvrTarget::SetReset(bool low) {
    if (!low) {
        // Releasing reset ends the session; the next accepted enable starts a new one.
        programming_ = false;
    }
    resetLow_ = low;
}

std::array<uint8_t, 4> AvrTarget::Instruction(const std::array<uint8_t, 4>& b, Time at) {
    const bool enable = b[0] == 0xAC && b[1] == 0x53;
    if (enable) {
        // With syncAfter_ at 2, two enables fail and the third is accepted. The count is not reset
        // here, so later sessions synchronise at once.
        if (resetLow_ && !neverSync_ && enableTries_ >= syncAfter_) {
            if (!programming_) {
                // A new session: the chip runs on the fuses it had, and the address byte and
                // page buffers start afresh.
                ++entries_;
                runningFuses_ = fuses_;
                extendedAddress_ = 0;
                std::fill(pageBuffer_.begin(), pageBuffer_.end(), kErased);
                std::fill(eepromPageBuffer_.begin(), eepromPageBuffer_.end(), -1);
            }
            programming_ = true;
        } else {
            ++enableTries_;
            return {0xFF, 0xFF, 0xFF, 0xFF};  // out of step: the bytes come back shifted wrongly
        }
        // The third byte returns the 0x53 just sent, which is how a programmer knows it is in
        // step.
        return {0x00, b[0], b[1], b[2]};
    }
    if (!programming_) {
        return {0xFF, 0xFF, 0xFF, 0xFF};
    }
    const bool poll = b[0] == 0xF0;
    // Clearing busyWith_ and busyUntil_ makes one interruption spoil the cells once. The
    // instruction is still executed afterwards, on the spoiled contents.
    if (!poll && at < busyUntil_) {
        Corrupt(busyWith_);
        busyWith_ = {};
        busyUntil_ = at;
    }
    // In step, the target shifts back the previous byte; byte 4 carries read results.
    std::array<uint8_t, 4> answer = {0x00, b[0], b[1], b[2]};
    Execute(b, answer, at);
    return answer;
}

void AvrTarget::Execute(const std::array<uint8_t, 4>& b, std::array<uint8_t, 4>& answer, Time at) {
    using Kind = Write::Kind;
    const uint32_t address16 = (uint32_t{b[1]} << 8) | b[2];
    const BusyTimes& busy = sheet_.Busy;
    switch (b[0]) {
        case 0x30:
            answer[3] = signature_[b[2] & 0x03];
            return;
        case 0x38:
            answer[3] = b[2] < calibration_.size() ? calibration_[b[2]] : 0xFF;
            return;
        case 0x50:
        case 0x58:
            // Low fuse 50 00, high fuse 58 08, extended fuse 50 08, lock bits 58 00.
            answer[3] = b[0] == 0x58 && b[1] == 0x00 ? lockBits_
                        : b[1] == 0x00               ? fuses_[0]
                        : b[0] == 0x58               ? fuses_[1]
                                                     : fuses_[2];
            return;
        case 0xF0:
            answer[3] = at < busyUntil_ ? 0x01 : 0x00;
            return;
        case 0x4D:
            extendedAddress_ = b[2];
            return;
        case 0x20:
        case 0x28: {
            // Each word is two bytes, low byte first: word 5 is bytes 10 and 11, read with 20 and
            // 28.
            const uint32_t byte = FlashWordAddress(b) * 2 + (b[0] == 0x28 ? 1 : 0);
            answer[3] = ReadsLocked() ? kErased : flash_[byte % flash_.size()];
            return;
        }
        case 0x40:
        case 0x48: {
            const uint32_t odd = b[0] == 0x48 ? 1 : 0;
            if (sheet_.FlashPageWords == 0) {
                // Without pages the instruction writes its byte at once.
                const uint32_t byte = (address16 * 2 + odd) % static_cast<uint32_t>(flash_.size());
                if (!WritesLocked()) {
                    WriteFlashByte(byte, b[3]);
                    Busy({Kind::kFlash, byte, 1}, at, busy.FlashPage);
                }
            } else {
                // Only the place within the page counts: with 32 words, word 37 loads place 5,
                // bytes 10 and 11. Loading takes no busy time; the 4C instruction writes the page.
                const uint32_t word = address16 % static_cast<uint32_t>(sheet_.FlashPageWords);
                pageBuffer_[word * 2 + odd] = b[3];
            }
            return;
        }
        case 0x4C:
            if (sheet_.FlashPageWords > 0 && !WritesLocked()) {
                const uint32_t words = static_cast<uint32_t>(sheet_.FlashPageWords);
                // The page's first byte, for the busy record: with 32 words, word 70 lies in the
                // page from word 64, byte 128.
                const uint32_t first = FlashWordAddress(b) / words * words * 2;
                WriteFlashPage(FlashWordAddress(b));
                Busy({Kind::kFlash, first % static_cast<uint32_t>(flash_.size()), words * 2}, at,
                     busy.FlashPage);
            }
            return;
        case 0xA0:
            answer[3] = ReadsLocked() ? kErased : eeprom_[address16 % eeprom_.size()];
            return;
        case 0xC0:
            if (!WritesLocked()) {
                const uint32_t address = address16 % static_cast<uint32_t>(eeprom_.size());
                // Replaces the old value, unlike flash, so an EEPROM byte needs no chip erase
                // first.
                eeprom_[address] = b[3];
                Busy({Kind::kEeprom, address, 1}, at, busy.Eeprom);
            }
            return;
        case 0xC1:
            if (sheet_.EepromPageInstructions) {
                eepromPageBuffer_[b[2] % eepromPageBuffer_.size()] = b[3];
            }
            return;
        case 0xC2:
            if (sheet_.EepromPageInstructions && !WritesLocked()) {
                WriteEepromPage(address16);
                const uint32_t size = static_cast<uint32_t>(eepromPageBuffer_.size());
                const uint32_t first =
                    address16 / size * size % static_cast<uint32_t>(eeprom_.size());
                Busy({Kind::kEeprom, first, size}, at, busy.Eeprom);
            }
            return;
        case 0xAC:
            break;
        default:
            return;
    }
    if (b[1] == 0x80) {
        ChipErase();
        Busy({Kind::kErase, 0, 0}, at, busy.ChipErase);
    } else if (b[1] == 0xA0 || b[1] == 0xA8 || b[1] == 0xA4) {
        const uint32_t fuse = b[1] == 0xA0 ? 0 : b[1] == 0xA8 ? 1 : 2;
        // A failing fuse write still takes its busy time, so only reading the fuse back reveals
        // it.
        if (!fuseWritesFail_) {
            fuses_[fuse] = b[3];
        }
        Busy({Kind::kFuse, fuse, 1}, at, busy.FuseOrLock);
    } else if ((b[1] & 0xE0) == 0xE0) {
        // Bits can only go from 1 to 0, and the top two stay as they are. Writing 0xFC and then
        // 0xFF leaves 0xFC; only ChipErase sets the bits again.
        lockBits_ &= static_cast<uint8_t>(b[3] | 0xC0);
        Busy({Kind::kLock, 0, 1}, at, busy.FuseOrLock);
    }
}

uint32_t AvrTarget::FlashWordAddress(const std::array<uint8_t, 4>& b) const {
    // Above 64 Ki words the upper address bits come from the extended address byte.
    const uint32_t word = (uint32_t{extendedAddress_} << 16) | (uint32_t{b[1]} << 8) | b[2];
    // Addresses past the end wrap round to the start of the flash.
    return word % static_cast<uint32_t>(flash_.size() / 2);
}

void AvrTarget::WriteFlashPage(uint32_t wordAddress) {
    const uint32_t size = static_cast<uint32_t>(pageBuffer_.size());
    const uint32_t first = wordAddress * 2 / size * size;
    for (uint32_t i = 0; i < size; ++i) {
        // Programming can only clear bits: 0x0F written over 0xF0 gives 0x00, so a page that was
        // not erased reads back wrong.
        flash_[first + i] &= pageBuffer_[i];
    }
    // When the flag is off, old bytes stay in the buffer and go into the next page wherever
    // nothing new is loaded.
    if (pageBufferEmptied_) {
        std::fill(pageBuffer_.begin(), pageBuffer_.end(), kErased);
    }
}

void AvrTarget::WriteFlashByte(uint32_t byteAddress, uint8_t value) {
    flash_[byteAddress] &= value;
}

void AvrTarget::WriteEepromPage(uint32_t address) {
    // Only the bytes loaded since the last page write are written.
    const uint32_t size = static_cast<uint32_t>(eepromPageBuffer_.size());
    const uint32_t first = address / size * size % static_cast<uint32_t>(eeprom_.size());
    for (uint32_t i = 0; i < size; ++i) {
        if (eepromPageBuffer_[i] >= 0) {
            eeprom_[first + i] = static_cast<uint8_t>(eepromPageBuffer_[i]);
        }
    }
    // Without this, the bytes of this page would be written again with the next one.
    std::fill(eepromPageBuffer_.begin(), eepromPageBuffer_.end(), -1);
}

// Holds a single write. That is enough because Instruction deals with an unfinished one before
// Execute can start another.
void AvrTarget::Busy(Write write, Time at, Time duration) {
    busyWith_ = write;
    busyUntil_ = at + duration;
    totalBusy_ += duration;
}

void AvrTarget::Corrupt(const Write& write) {
    using Kind = Write::Kind;
    switch (write.What) {
        case Kind::kFlash:
        case Kind::kErase: {
            // An interrupted erase spoils the whole flash, but leaves the EEPROM as the erase left
            // it.
            const uint32_t count =
                write.What == Kind::kErase ? static_cast<uint32_t>(flash_.size()) : write.Count;
            for (uint32_t i = 0; i < count; ++i) {
                // XOR with a nonzero pattern changes each cell whatever it held: 0xFF becomes
                // 0xA5.
                flash_[write.First + i] ^= kSpoiled;
            }
            break;
        }
        case Kind::kEeprom:
            for (uint32_t i = 0; i < write.Count; ++i) {
                eeprom_[write.First + i] ^= kSpoiled;
            }
            break;
        case Kind::kFuse:
            fuses_[write.First] ^= kSpoiled;
            break;
        case Kind::kLock:
            // The mask spares the top two bits, as a lock write does, so 0xFF becomes 0xE5.
            lockBits_ ^= kSpoiled & 0x3F;
            break;
        case Kind::kNone:
            break;
    }
}

// A fuse bit is active at 0: with EESAVE at bit 3, a fuse of 0xD1 keeps the EEPROM and 0xD9 lets
// it be erased.
bool AvrTarget::EepromKept() const {
    // EESAVE counts as written, at once, not only when programming mode is left.
    const bool eesave =
        sheet_.EesaveFuse >= 0 &&
        (fuses_[static_cast<std::size_t>(sheet_.EesaveFuse)] & (1u << sheet_.EesaveBit)) == 0;
    return eesave || eepromKeptByErase_;
}

void AvrTarget::ChipErase() {
    // Erasing is the way out of a locked chip: the lock goes together with the flash it protected,
    // while the fuses stay.
    lockBits_ = 0xFF;
    std::fill(flash_.begin(), flash_.end(), kErased);
    if (!EepromKept()) {
        std::fill(eeprom_.begin(), eeprom_.end(), kErased);
    }
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), kErased);
}

}  // namespace ostra::sim
