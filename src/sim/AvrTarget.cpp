#include "sim/AvrTarget.h"

#include <algorithm>

namespace ostra::sim {

namespace {
constexpr uint8_t kErased = 0xFF;
constexpr uint32_t kExtendedAddressLimit = 0x20000;
}  // namespace

AvrTarget::AvrTarget(const ChipInfo& chip)
    : chip_(chip),
      signature_{0x1E, chip.Signature[0], chip.Signature[1]},
      flash_(static_cast<std::size_t>(chip.FlashSize), kErased),
      eeprom_(static_cast<std::size_t>(chip.EepromSize), kErased),
      pageBuffer_(static_cast<std::size_t>(std::max(chip.PageSize, 1)), kErased) {
    // Distinct made-up factory values, one per oscillator setting.
    for (uint8_t i = 0; i < chip.Fuses.CalibrationBytes; ++i) {
        calibration_.push_back(static_cast<uint8_t>(0xA4 + 0x11 * i));
    }
}

void AvrTarget::SetSignature(uint8_t first, uint8_t second) {
    signature_[1] = first;
    signature_[2] = second;
}

void AvrTarget::SetReset(bool low) {
    if (!low) {
        programming_ = false;
    }
    resetLow_ = low;
}

std::array<uint8_t, 4> AvrTarget::Instruction(const std::array<uint8_t, 4>& b) {
    const bool enable = b[0] == 0xAC && b[1] == 0x53;
    if (enable) {
        if (resetLow_ && !neverSync_ && enableTries_ >= syncAfter_) {
            entries_ += programming_ ? 0 : 1;
            programming_ = true;
        } else {
            ++enableTries_;
            return {0xFF, 0xFF, 0xFF, 0xFF};  // out of step: the bytes come back shifted wrongly
        }
        return {0x00, b[0], b[1], b[2]};
    }
    if (!programming_) {
        return {0xFF, 0xFF, 0xFF, 0xFF};
    }
    // In step, the target shifts back the previous byte; byte 4 carries read results.
    std::array<uint8_t, 4> answer = {0x00, b[0], b[1], b[2]};
    if (b[0] == 0x30) {
        answer[3] = signature_[b[2] & 0x03];
    } else if (b[0] == 0xAC && b[1] == 0x80) {
        ChipErase();
    } else if (b[0] == 0xAC && (b[1] == 0xA0 || b[1] == 0xA8 || b[1] == 0xA4)) {
        if (!fuseWritesFail_) {
            fuses_[b[1] == 0xA0 ? 0 : b[1] == 0xA8 ? 1 : 2] = b[3];
        }
    } else if (b[0] == 0xAC && (b[1] & 0xE0) == 0xE0) {
        lockBits_ &= static_cast<uint8_t>(b[3] | 0xC0);
    } else if (b[0] == 0x58 && b[1] == 0x00) {
        answer[3] = lockBits_;
    } else if (b[0] == 0x38) {
        answer[3] = b[2] < calibration_.size() ? calibration_[b[2]] : 0xFF;
    } else if (b[0] == 0x50 && b[1] == 0x00) {
        answer[3] = fuses_[0];
    } else if (b[0] == 0x58 && b[1] == 0x08) {
        answer[3] = fuses_[1];
    } else if (b[0] == 0x50 && b[1] == 0x08) {
        answer[3] = fuses_[2];
    } else if (b[0] == 0x4D) {
        extendedAddress_ = b[2];
    }
    return answer;
}

uint32_t AvrTarget::FlashIndex(uint32_t address) const {
    return address % static_cast<uint32_t>(flash_.size());
}

void AvrTarget::WriteFlashDirect(uint32_t address, const uint8_t* data, std::size_t count) {
    if (!programming_) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        flash_[FlashIndex(address + static_cast<uint32_t>(i))] &= data[i];
    }
}

void AvrTarget::LoadPageBuffer(uint32_t address, const uint8_t* data, std::size_t count) {
    if (!programming_) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        pageBuffer_[(address + i) % pageBuffer_.size()] = data[i];
    }
}

void AvrTarget::WritePage(uint32_t address) {
    if (!programming_) {
        return;
    }
    // Above 128 KiB the page's upper address bit comes from the extended address byte.
    uint32_t effective = address;
    if (flash_.size() > kExtendedAddressLimit) {
        effective = (static_cast<uint32_t>(extendedAddress_ & 1) << 17) | (address & 0x1FFFF);
    }
    const uint32_t base = FlashIndex(effective) / pageBuffer_.size() * pageBuffer_.size();
    for (std::size_t i = 0; i < pageBuffer_.size(); ++i) {
        flash_[base + i] &= pageBuffer_[i];
    }
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), kErased);
}

void AvrTarget::ReadFlash(uint32_t address, uint8_t* out, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = programming_ ? flash_[FlashIndex(address + static_cast<uint32_t>(i))] : kErased;
    }
}

void AvrTarget::WriteEeprom(uint32_t address, const uint8_t* data, std::size_t count) {
    if (!programming_) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The chip erases an EEPROM byte as part of writing it.
        eeprom_[(address + i) % eeprom_.size()] = data[i];
    }
}

void AvrTarget::ReadEeprom(uint32_t address, uint8_t* out, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = programming_ ? eeprom_[(address + i) % eeprom_.size()] : kErased;
    }
}

void AvrTarget::ChipErase() {
    lockBits_ = 0xFF;
    std::fill(flash_.begin(), flash_.end(), kErased);
    if (!eepromKeptByErase_) {
        std::fill(eeprom_.begin(), eeprom_.end(), kErased);
    }
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), kErased);
}

}  // namespace ostra::sim
