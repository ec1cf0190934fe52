/*
 * Speaks the programmer's serial protocol: a command byte goes out, its echo must come back, and
 * only then do arguments or answers follow. OpenPort has to come first, because the exchanges need
 * PortHandle. Target instructions go through SendInstruction, which leaves the chip's four answer
 * bytes in InBuffer for its caller to pick from. EnterProgrammingMode brings the target in step
 * before ReadChipType or EraseChip can be used. Once the port is open, failures pass through
 * Raise, which turns them into EProgError.
 */
#include "programmer/RavaRava.h"

#include "programmer/Instructions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace ostra {

namespace {

constexpr uint8_t kCmdInstruction = 'I';
constexpr uint8_t kCmdResetHigh = 'H';
constexpr uint8_t kCmdResetLow = 'L';
constexpr uint8_t kCmdEnable = 'E';
constexpr uint8_t kCmdPulse = 'P';
constexpr uint8_t kCmdLeave = 'D';
constexpr uint8_t kCmdVersion = 'V';
constexpr uint8_t kCmdPortTime = 't';

constexpr unsigned kResetWaitMs = 30;
constexpr int kEnableTries = 64;

}  // namespace

TRavaRava::TRavaRava(PortOpener* ports) : ports_(ports) {}

// The port closes with PortHandle; an object whose OpenPort failed holds none.
TRavaRava::~TRavaRava() = default;

void TRavaRava::Raise(int32_t code) const {
    // The system error is fetched before anything else is called on the port, so a later call
    // cannot replace it. Without a port, errno stands in.
    uint32_t systemError = PortHandle ? PortHandle->LastError() : static_cast<uint32_t>(errno);
    // A wait cut short by an abort fails as the abort, not as the line.
    if (PortHandle && PortHandle->StopRequested()) {
        throw EProgError{kAborted, 0};
    }
    throw EProgError{code, systemError};
}

// PortHandle is used unchecked here, so each caller first makes a call that raises when no port is
// open. The stop check follows the sleep because an abort may have ended it early.
void TRavaRava::Pause(unsigned milliseconds) {
    PortHandle->Sleep(milliseconds);
    if (PortHandle->StopRequested()) {
        Raise(kAborted);
    }
}

void TRavaRava::OpenPort(const std::string& portName) {
    if (ports_ == nullptr) {
        throw EProgError{kSerialPortError, static_cast<uint32_t>(ENODEV)};
    }
    OpenResult opened = ports_->Open(portName);
    switch (opened.Failure) {
        case OpenFailure::kNone:
            break;
        case OpenFailure::kInUse:
            throw EProgError{kPortInUse, opened.SystemError};
        case OpenFailure::kNotFound:
            throw EProgError{kPortNotAvailable, opened.SystemError};
        case OpenFailure::kOther:
            throw EProgError{kSerialPortError, opened.SystemError};
    }
    PortHandle = std::move(opened.Port);
    PortHandle->SetStopCheck(WaitStop);
    PortHandle->SetWaitWatch(WaitWatch);
    // A port that refuses these shows up through the first exchange that fails.
    PortHandle->SetLineSettings(LineSettings{});
    PortHandle->SetReadTimeouts(ReadTimeouts{1000, 1000, 1000});
}

void TRavaRava::ResetProgrammer() {
    if (!PortHandle || !PortHandle->SetDtr(true)) {
        Raise(kSerialPortError);
    }
    Pause(100);
    if (!PortHandle->SetDtr(false)) {
        Raise(kSerialPortError);
    }
    Pause(500);
    // Bytes that arrived during the reset are dropped, or the next SendCommand would take one of
    // them for its echo.
    PortHandle->PurgeReceive();
    PortHandle->PurgeTransmit();
}

void TRavaRava::SendByte(int value) {
    uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    if (!PortHandle || !PortHandle->Write(&byte, 1)) {
        Raise(kSerialPortError);
    }
}

uint8_t TRavaRava::ReadByte() {
    uint8_t byte = 0;
    if (!PortHandle) {
        Raise(kSerialPortError);
    }
    long got = PortHandle->Read(&byte, 1);
    if (got < 0) {
        Raise(kSerialPortError);
    }
    // Silence until the timeout is reported as no programmer connected, while a negative result
    // means the port itself failed. ReadBlock makes the same distinction and treats a partial
    // answer as silence.
    if (got == 0) {
        Raise(kNotConnected);
    }
    return byte;
}

void TRavaRava::WriteBlock(const uint8_t* data, int count) {
    if (!PortHandle || !PortHandle->Write(data, static_cast<std::size_t>(count))) {
        Raise(kSerialPortError);
    }
}

void TRavaRava::ReadBlock(uint8_t* buffer, int count) {
    if (!PortHandle) {
        Raise(kSerialPortError);
    }
    long got = PortHandle->Read(buffer, static_cast<std::size_t>(count));
    if (got < 0) {
        Raise(kSerialPortError);
    }
    if (got < count) {
        Raise(kNotConnected);
    }
}

// Waiting for the echo keeps both sides in step: arguments are sent only after the programmer has
// repeated the command.
void TRavaRava::SendCommand(uint8_t command) {
    SendByte(command);
    if (ReadByte() != command) {
        Raise(kBadEcho);
    }
}

std::string TRavaRava::GetProgrammerVersion() {
    SendCommand(kCmdVersion);
    int major = ReadByte();
    int minor = ReadByte();
    char version[32];
    std::snprintf(version, sizeof version, " V%i.%i", major, minor);
    return std::string("BRELO Programmer \"AVR\" ") + version;
}

// The value travels high byte first, so 1000 (0x03E8) goes out as 0x03, 0xE8. Bits above the lower
// 16 are not sent.
void TRavaRava::SetPortTime(int value) {
    SendCommand(kCmdPortTime);
    SendByte((value >> 8) & 0xFF);
    SendByte(value & 0xFF);
}

// The command is echoed but the five instruction bytes are not; the next thing read is the
// four-byte answer. Each call overwrites InBuffer[0..3], so a caller must take its byte before
// sending another instruction.
void TRavaRava::SendInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
    SendCommand(kCmdInstruction);
    OutBuffer[0] = b1;
    OutBuffer[1] = b2;
    OutBuffer[2] = b3;
    OutBuffer[3] = b4;
    OutBuffer[4] = b5;
    WriteBlock(OutBuffer.data(), 5);
    ReadBlock(InBuffer.data(), 4);
}

void TRavaRava::SetEepromImage(std::span<const uint8_t> bytes) {
    // The shorter of the two lengths counts, so bytes beyond the end of the image are ignored.
    std::copy_n(bytes.begin(), std::min(bytes.size(), eepromImage_.size()), eepromImage_.begin());
}

void TRavaRava::SetFlashImage(std::span<const uint8_t> bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), flashImage_.size()), flashImage_.begin());
}

void TRavaRava::SendInstruction(const Instruction& instruction) {
    SendInstruction(instruction.Bytes[0], instruction.Bytes[1], instruction.Bytes[2],
                    instruction.Bytes[3], instruction.Fifth);
}

void TRavaRava::SetTargetReset(bool low) {
    SendCommand(low ? kCmdResetLow : kCmdResetHigh);
    Pause(kResetWaitMs);
}

// Takes the target's reset through its sequence, then repeats Programming Enable until the chip
// echoes 0x53 in the third answer byte. A pulse command follows each miss, and after 64 misses the
// call raises kProgrammingModeFailed.
void TRavaRava::EnterProgrammingMode() {
    SetTargetReset(false);
    SetTargetReset(true);
    Pause(kResetWaitMs);
    SendCommand(kCmdEnable);
    Pause(kResetWaitMs);
    SendCommand(kCmdResetHigh);
    Pause(kResetWaitMs);
    SendCommand(kCmdResetLow);
    for (int attempt = 0; attempt < kEnableTries; ++attempt) {
        SendInstruction(kProgrammingEnable);
        if (InBuffer[2] == kProgrammingEnableEcho) {
            return;
        }
        SendCommand(kCmdPulse);
    }
    Raise(kProgrammingModeFailed);
}

std::string TRavaRava::ReadChipType() {
    // Set first, so that a failed read or an unknown signature does not leave the name of an
    // earlier chip behind.
    std::snprintf(chip_.Name, sizeof chip_.Name, "%s", "Unknown");
    SendInstruction(ReadSignatureByte(1));
    // Copied out now, because the second signature read replaces the answer in InBuffer.
    uint8_t first = InBuffer[3];
    SendInstruction(ReadSignatureByte(2));
    uint8_t second = InBuffer[3];
    const ChipInfo* chip = FindChipBySignature(first, second);
    if (chip == nullptr) {
        Raise(kUnknownChip);
    }
    chip_ = *chip;
    return chip_.Name;
}

void TRavaRava::EraseChip() {
    SendInstruction(kChipErase);
    // The erase is not polled for completion; this fixed 30 ms wait gives the chip time before the
    // next instruction.
    Pause(kResetWaitMs);
}

void TRavaRava::LeaveProgrammingMode() {
    SendCommand(kCmdLeave);
}

}  // namespace ostra
