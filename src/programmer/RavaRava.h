#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SerialPort.h"
#include "programmer/ChipTable.h"
#include "programmer/ProgError.h"
#include "programmer/Progress.h"

namespace ostra {

struct Instruction;

inline constexpr int32_t kFlashImageSize = 0x40000;
inline constexpr int32_t kEepromImageSize = 0x10000;
inline constexpr int kBlockSize = 32;

// What an EEPROM write does with blocks that are blank (all 0xFF) in the image: skip them, as
// after a chip erase, or write them too, for an EEPROM that holds other bytes there (a restore;
// a chip whose EESAVE fuse keeps the EEPROM through the erase).
enum class BlankBlocks { kSkip, kWrite };

// The programmer link: one object per user operation; the port is held exclusively for the
// object's whole life. Large (over 300 KiB): create it on the heap.
class TRavaRava {
  public:
    // ports: where OpenPort takes its port from; may be null for an object that only loads
    // firmware (the version search).
    explicit TRavaRava(PortOpener* ports = nullptr);
    ~TRavaRava();
    TRavaRava(const TRavaRava&) = delete;
    TRavaRava& operator=(const TRavaRava&) = delete;

    // The chip, the images and the mismatch dump as the link's operations leave them.
    const ChipInfo& Chip() const { return chip_; }
    const std::array<uint8_t, kFlashImageSize>& FlashImage() const { return flashImage_; }
    const std::array<uint8_t, kEepromImageSize>& EepromImage() const { return eepromImage_; }
    const std::vector<std::string>& MismatchLog() const { return mismatchLog_; }
    // Puts bytes into an image from address 0, the rest unchanged: what a job writes that no
    // loader or transfer read (a backup's EEPROM, a serial number).
    void SetEepromImage(std::span<const uint8_t> bytes);
    void SetFlashImage(std::span<const uint8_t> bytes);

    std::unique_ptr<SerialPort> PortHandle;
    std::array<uint8_t, 1024> OutBuffer{};
    std::array<uint8_t, 1024> InBuffer{};
    ProgressHook Progress;
    // Asked while the link waits on the line (at least every SerialPort::kStopPollMs); true
    // ends the wait and the operation with code 14. Set before OpenPort.
    SerialPort::StopCheck WaitStop;
    // Told while the link waits on the line how long it has been silent (SerialPort::WaitWatch).
    // Set before OpenPort.
    SerialPort::WaitWatch WaitWatch;

    // Serial link and command framing.
    void OpenPort(const std::string& portName);
    void ResetProgrammer();
    void SendByte(int value);
    uint8_t ReadByte();
    void WriteBlock(const uint8_t* data, int count);
    void ReadBlock(uint8_t* buffer, int count);
    void SendCommand(uint8_t command);
    std::string GetProgrammerVersion();
    void SetPortTime(int value);

    // Target instructions and chip identification.
    void SendInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5);
    // The same for an instruction of programmer/Instructions.h.
    void SendInstruction(const Instruction& instruction);
    void SetTargetReset(bool low);
    void EnterProgrammingMode();
    std::string ReadChipType();
    void EraseChip();
    void LeaveProgrammingMode();

    // Memory transfer and verification.
    void ReadEeprom();
    void WriteEeprom(BlankBlocks blank = BlankBlocks::kSkip);
    int32_t ReadFlash();
    // One 32-byte "R" read into FlashImage at position, as ReadFlash reads each block.
    void ReadFlashBlock(int32_t position);
    void WriteFlash();
    static bool IsBlank(const uint8_t* data, int count);
    bool WriteEepromBlock(int32_t& position, BlankBlocks blank = BlankBlocks::kSkip);
    bool WriteFlashBlock(int32_t& position);
    bool WriteFlashPage(int32_t& position);
    void DumpMismatch(const uint8_t* written, const uint8_t* read, int32_t address, int count);

    // Firmware loading into FlashImage; returns the loaded size.
    int32_t LoadFlashFile(const std::string& fileName);
    // The same from the file's bytes, read earlier (to check them) and never read again.
    int32_t LoadFlashBytes(const std::string& fileName, std::string_view bytes);

  private:
    [[noreturn]] void Raise(int32_t code) const;
    // A fixed wait of the protocol, which an abort may cut short.
    void Pause(unsigned milliseconds);
    bool Report(int32_t position, int32_t total, ProgressPhase phase);
    void SendAddress24(int32_t address);

    PortOpener* ports_;
    ChipInfo chip_{};
    std::array<uint8_t, kFlashImageSize> flashImage_;
    std::array<uint8_t, kEepromImageSize> eepromImage_;
    std::vector<std::string> mismatchLog_;
};

}  // namespace ostra
