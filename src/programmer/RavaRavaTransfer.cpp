/*
 * Moves EEPROM and flash contents between the in-memory images and the chip, in blocks of
 * kBlockSize bytes behind single-letter commands. The read loops fill the images in address order;
 * the write loops read back what they sent and compare it with the image. The write helpers take
 * the position by reference and advance it only when a blank block is skipped or the data has
 * verified, so the loop sends a failed one again until its retry budget is spent. Progress is
 * reported before each step, and a callback that returns true aborts the transfer.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "programmer/RavaRava.h"

#include "programmer/Instructions.h"

namespace ostra {

namespace {

constexpr uint8_t kCmdReadFlash = 'R';
constexpr uint8_t kCmdWriteFlash = 'W';
constexpr uint8_t kCmdWritePage = 'S';
constexpr uint8_t kCmdReadEeprom = 'r';
constexpr uint8_t kCmdWriteEeprom = 'w';

constexpr int kRetryBudget = 10;
constexpr uint8_t kBlank = 0xFF;
constexpr int32_t kExtendedAddressLimit = 0x20000;

}  // namespace

// True asks the caller to abort; without a callback it is false and the loops run on. The closing
// 1 of 1 reports ignore the result, as nothing is left to abort.
bool TRavaRava::Report(int32_t position, int32_t total, ProgressPhase phase) {
    return Progress.Callback != nullptr &&
           Progress.Callback(Progress.UserData, position, total, phase);
}

// Most significant byte first: 0x012345 goes out as 01, 23, 45.
void TRavaRava::SendAddress24(int32_t address) {
    SendByte((address >> 16) & 0xFF);
    SendByte((address >> 8) & 0xFF);
    SendByte(address & 0xFF);
}

bool TRavaRava::IsBlank(const uint8_t* data, int count) {
    return std::all_of(data, data + count, [](uint8_t byte) { return byte == kBlank; });
}

void TRavaRava::ReadEeprom() {
    for (int32_t position = 0; position < chip_.EepromSize; position += kBlockSize) {
        if (Report(position, chip_.EepromSize, kEepromReadRunning)) {
            Raise(kAborted);
        }
        SendCommand(kCmdReadEeprom);
        // EEPROM commands carry the address in two bytes, high one first, where the flash commands
        // use three.
        SendByte((position >> 8) & 0xFF);
        SendByte(position & 0xFF);
        SendByte(kBlockSize);
        // A whole block is stored even at the end, so the image needs room for the size rounded up
        // to kBlockSize.
        ReadBlock(&eepromImage_[position], kBlockSize);
    }
    Report(1, 1, kEepromReadEnded);
}

int32_t TRavaRava::ReadFlash() {
    for (int32_t position = 0; position < chip_.FlashSize; position += kBlockSize) {
        if (Report(position, chip_.FlashSize, kFlashReadRunning)) {
            Raise(kAborted);
        }
        ReadFlashBlock(position);
    }
    Report(1, 1, kFlashReadEnded);
    return chip_.FlashSize;
}

void TRavaRava::ReadFlashBlock(int32_t position) {
    SendCommand(kCmdReadFlash);
    SendAddress24(position);
    SendByte(kBlockSize);
    ReadBlock(&flashImage_[position], kBlockSize);
}

void TRavaRava::WriteEeprom(BlankBlocks blank) {
    int32_t position = 0;
    int budget = kRetryBudget;
    while (position < chip_.EepromSize) {
        if (Report(position, chip_.EepromSize, kEepromProgramRunning)) {
            Raise(kAborted);
        }
        // A success refills the budget, so it counts failures in a row at one position: ten raise
        // the error, nine followed by a success do not.
        budget = WriteEepromBlock(position, blank) ? kRetryBudget : budget - 1;
        if (budget == 0) {
            Raise(kEepromProgramError);
        }
    }
    Report(1, 1, kEepromProgramEnded);
}

bool TRavaRava::WriteEepromBlock(int32_t& position, BlankBlocks blank) {
    const uint8_t* image = &eepromImage_[position];
    // With kSkip a block of 0xFF is passed over whatever the chip holds there; otherwise it is
    // written and verified like the rest.
    if (blank == BlankBlocks::kSkip && IsBlank(image, kBlockSize)) {
        position += kBlockSize;
        return true;
    }
    SendCommand(kCmdWriteEeprom);
    SendByte((position >> 8) & 0xFF);
    SendByte(position & 0xFF);
    SendByte(kBlockSize);
    SendByte(7);
    WriteBlock(image, kBlockSize);

    SendCommand(kCmdReadEeprom);
    SendByte((position >> 8) & 0xFF);
    SendByte(position & 0xFF);
    SendByte(kBlockSize);
    // Read into InBuffer and not into the image, which has to stay intact for a retry.
    ReadBlock(InBuffer.data(), kBlockSize);
    if (std::memcmp(InBuffer.data(), image, kBlockSize) != 0) {
        return false;
    }
    position += kBlockSize;
    return true;
}

void TRavaRava::WriteFlash() {
    int32_t position = 0;
    int budget = kRetryBudget;
    while (position < chip_.FlashSize) {
        if (Report(position, chip_.FlashSize, kFlashProgramRunning)) {
            Raise(kAborted);
        }
        // A page size of 1 marks a chip written block by block; for others a page is loaded first
        // and then committed by one command.
        bool passed = chip_.PageSize == 1 ? WriteFlashBlock(position) : WriteFlashPage(position);
        budget = passed ? kRetryBudget : budget - 1;
        if (budget == 0) {
            Raise(kFlashProgramError);
        }
    }
    Report(1, 1, kFlashProgramEnded);
}

bool TRavaRava::WriteFlashBlock(int32_t& position) {
    const uint8_t* image = &flashImage_[position];
    // Blank flash is skipped unconditionally, which relies on the chip having been erased
    // beforehand.
    if (IsBlank(image, kBlockSize)) {
        position += kBlockSize;
        return true;
    }
    SendCommand(kCmdWriteFlash);
    SendAddress24(position);
    SendByte(kBlockSize);
    SendByte(4);
    SendByte(127);
    WriteBlock(image, kBlockSize);

    SendCommand(kCmdReadFlash);
    SendAddress24(position);
    SendByte(kBlockSize);
    ReadBlock(InBuffer.data(), kBlockSize);
    if (std::memcmp(InBuffer.data(), image, kBlockSize) != 0) {
        DumpMismatch(image, InBuffer.data(), position, kBlockSize);
        return false;
    }
    position += kBlockSize;
    return true;
}

// Position moves only after the whole page has verified, so one bad block sends the full page
// again. The page size is taken to be a whole number of blocks.
bool TRavaRava::WriteFlashPage(int32_t& position) {
    const int32_t pageSize = chip_.PageSize;
    if (IsBlank(&flashImage_[position], pageSize)) {
        position += pageSize;
        return true;
    }
    for (int32_t offset = 0; offset < pageSize; offset += kBlockSize) {
        SendCommand(kCmdWriteFlash);
        SendAddress24(position + offset);
        SendByte(kBlockSize);
        SendByte(0);
        SendByte(0);
        WriteBlock(&flashImage_[position + offset], kBlockSize);
    }
    // Above 128 KiB a word address no longer fits in 16 bits, so its upper part is set before the
    // page is committed: byte position 0x1FF00 gives 0, 0x20000 gives 1.
    if (chip_.FlashSize > kExtendedAddressLimit) {
        SendInstruction(LoadExtendedAddress(position < kExtendedAddressLimit ? 0 : 1));
    }
    SendCommand(kCmdWritePage);
    SendAddress24(position);
    SendByte(20);
    SendByte(255);
    SendByte(flashImage_[position]);

    for (int32_t offset = 0; offset < pageSize; offset += kBlockSize) {
        SendCommand(kCmdReadFlash);
        SendAddress24(position + offset);
        SendByte(kBlockSize);
        ReadBlock(InBuffer.data(), kBlockSize);
        const uint8_t* image = &flashImage_[position + offset];
        if (std::memcmp(InBuffer.data(), image, kBlockSize) != 0) {
            DumpMismatch(image, InBuffer.data(), position + offset, kBlockSize);
            return false;
        }
    }
    position += pageSize;
    return true;
}

void TRavaRava::DumpMismatch(const uint8_t* written, const uint8_t* read, int32_t address,
                             int count) {
    auto addLines = [this, count](const char* heading, int32_t at, const uint8_t* bytes) {
        char line[64];
        std::snprintf(line, sizeof line, "%s 0x%08X", heading, static_cast<unsigned>(at));
        mismatchLog_.emplace_back(line);
        // Sixteen bytes to a row, the last one possibly shorter: 40 bytes give rows of 16, 16 and
        // 8.
        for (int start = 0; start < count; start += 16) {
            std::string items;
            for (int i = start; i < std::min(start + 16, count); ++i) {
                // The heading is already copied into the log, so its buffer can be reused here.
                std::snprintf(line, sizeof line, "%02X ", bytes[i]);
                items += line;
            }
            mismatchLog_.push_back(std::move(items));
        }
    };
    // Cleared on each call, so after several failed attempts only the latest one is in the log.
    mismatchLog_.clear();
    addLines("Written at Address", address, written);
    addLines("Read from Address", address, read);
}

}  // namespace ostra
