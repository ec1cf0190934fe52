#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "programming/ChipConnection.h"

namespace ostra {

struct FlashComparison {
    std::string Chip;
    int32_t ImageSize = 0;       // the loaded size of the firmware file
    int32_t FlashSize = 0;       // the bytes compared: the chip's whole flash
    int32_t DifferingBytes = 0;  // blank blocks count like any other
    // The first differing 32-byte blocks, each as the six lines of the link's mismatch dump:
    // the image's bytes under "Written at Address", the chip's under "Read from Address".
    std::vector<int32_t> DifferingBlocks;
    std::vector<std::string> Dump;
    bool Matches() const { return DifferingBytes == 0; }
};

// How many differing blocks a comparison shows in its dump.
inline constexpr std::size_t kShownDifferingBlocks = 4;

// Reads the whole flash and compares it with the image a run would write from the file: the
// same loader and the same 0xFF where the file gives nothing. The file is loaded before the
// port is opened. Throws FirmwareFileError or EProgError (codes 0 and 1) for a file that does
// not load, RunInputError for an image that is empty or does not fit the chip (as a run refuses
// them), and EProgError for link failures.
FlashComparison VerifyFlash(PortOpener& ports, const std::string& portName,
                            const std::string& firmwareFile, const ChipJobReport& report = {});

}  // namespace ostra
